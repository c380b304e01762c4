// The command the organizer runs (what follows "--"), and its end judged as
// wrappers such as timeout(1) judge it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/lifetime/program_end.h"

namespace velna::organizer {

// The statuses of a command that could not be run, as a shell gives them.
inline constexpr int kStatusCommandNotFound = 127;
inline constexpr int kStatusCommandNotRun = 126;

struct StartedCommand {
  pid_t pid = -1;       // -1: it could not be run
  int status = 0;       // then: kStatusCommandNotFound or kStatusCommandNotRun
  std::string problem;  // then: "starting NAME: reason"
};

// Starts `command` with "--device DEVICE" added, on the same terminal, with
// the signal mask the organizer found.
[[nodiscard]] StartedCommand startCommand(const std::vector<std::string>& command,
                                          const std::string& device);

// The command's wait status: `known` when its end was seen already, else
// what waiting for its end gives.
[[nodiscard]] int awaitCommand(pid_t pid, std::optional<int> known);

struct CommandEnd {
  std::optional<int> status;  // set when it failed or a signal ended it
  std::string message;        // then: "NAME ended by signal 9 (SIGKILL)" and the like
};

// How the command's wait status counts: a failure status (1 to 255) is passed
// on, an end by signal N gives 128 + N, success leaves the verdict to the
// organizer.
[[nodiscard]] CommandEnd judgeCommand(const std::string& name, int waitStatus);

}  // namespace velna::organizer
