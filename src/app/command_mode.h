// The command mode: `velna backup NAME`, `velna restore NAME` and `velna
// devices`, for scripts and for users who want to be told how it went. The
// transfers are the menu program's own; what differs is around them: no
// questions, a progress line, a closing line that says how it ended, a wait
// limit, and exit statuses:
//   0 completed; 1 ended without completing (an error outcome, the
//   organizer's stop, a wrong answer, a timeout); 2 bad usage; 3 a device or
//   file failure, standard output included; 4 a capture refused by the check; 128 + N after the signal
//   N (SIGINT, SIGTERM, SIGHUP), with the files finished as on the break key.
#pragma once

#include <string>

#include "app/command_options.h"
#include "base/files/standard_streams.h"

namespace velna {

inline constexpr int kStatusCompleted = 0;
inline constexpr int kStatusIncomplete = 1;
inline constexpr int kStatusDeviceOrFile = 3;
static_assert(kStatusDeviceOrFile == kStatusStandardOutputFailed, "standard output is a file");
inline constexpr int kStatusRefusedCapture = 4;

struct CommandEnvironment {
  // Where /sys, /dev and /proc are read (serial_devices.h): "/" but in tests.
  std::string systemRoot = "/";
  bool stderrIsTerminal = false;
};

// Runs one command; returns its exit status. Messages go to standard error
// in the locale's encoding, the device list to standard output. A transfer
// that a fatal failure, a stop request or a wait that gave up ends, ends the
// program instead, through its ending path (ProgramExit, caught by main) with
// that ending's status, once its closing line is written.
[[nodiscard]] int runCommand(const CommandOptions& options, const CommandEnvironment& environment);

}  // namespace velna
