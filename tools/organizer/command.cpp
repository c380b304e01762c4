/*
 * Runs a command as a child process and turns its end into a status and a message. startCommand
 * forks and tells a working exec from a failed one through a close-on-exec pipe. The pid it gives
 * can go to awaitCommand, whose wait status judgeCommand then reads.
 */
#include "command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/files/file_system_posix.h"
#include "base/text/shown_text.h"
#include "signals.h"

namespace velna::organizer {

namespace {

StartedCommand notRun(const std::string& name, int error) {
  return {-1, error == ENOENT ? kStatusCommandNotFound : kStatusCommandNotRun,
          "starting " + shownText(name, kShownPathCharacters) + ": " +
              fileFailureFor(error, FileOperation::OpenForReading).reason};
}

int waitRetrying(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

StartedCommand startCommand(const std::vector<std::string>& command, const std::string& device) {
  std::vector<std::string> arguments = command;
  arguments.emplace_back("--device");
  arguments.push_back(device);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The child reports a failed exec through a pipe that the exec closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return notRun(command.front(), errno);
  const pid_t child = ::fork();
  if (child == 0) {
    SignalWatch::restoreInChild();
    ::execvp(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
    ::_exit(kStatusCommandNotFound);
  }
  // Saved before the close calls below, which may overwrite errno.
  const int forkError = errno;
  ::close(report[1]);
  int error = 0;
  // A successful exec closes the child's write end, so read meets the end of the pipe and returns
  // 0; a whole int means that exec failed. The parent's own write end must be closed by now, or
  // read would wait for ever.
  const bool failed = child < 0 || ::read(report[0], &error, sizeof error) == sizeof error;
  ::close(report[0]);
  if (!failed) return {child, 0, {}};
  // The child whose exec failed has exited; waiting for it keeps it from staying a zombie.
  if (child > 0) (void)waitRetrying(child);
  return notRun(command.front(), child < 0 ? forkError : error);
}

int awaitCommand(pid_t pid, std::optional<int> known) {
  return known ? *known : waitRetrying(pid);
}

CommandEnd judgeCommand(const std::string& name, int waitStatus) {
  const std::string shown = shownText(name, kShownPathCharacters);
  if (WIFSIGNALED(waitStatus)) {
    const int number = WTERMSIG(waitStatus);
    // Null for a number without an abbreviation; the message then ends after the number.
    const char* abbreviation = ::sigabbrev_np(number);
    return {kStatusSignalBase + number,
            shown + " ended by signal " + std::to_string(number) +
                (abbreviation != nullptr ? " (SIG" + std::string(abbreviation) + ")" : "")};
  }
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0) {
    return {WEXITSTATUS(waitStatus),
            shown + " exited with status " + std::to_string(WEXITSTATUS(waitStatus))};
  }
  return {};
}

}  // namespace velna::organizer
