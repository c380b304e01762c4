// velna-organizer: plays a VELNA organizer on a pseudo-terminal (or a serial
// device) so that velna can back up and restore without hardware.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "conversation.h"
#include "memory.h"
#include "options.h"
#include "pty_line.h"
#include "session.h"
#include "signals.h"
#include "shell/program_start.h"
#include "shell/text_codec.h"

namespace velna::organizer {

namespace {

constexpr int kStatusFault = 1;
constexpr int kStatusBadArguments = 2;

// Prints the problem and hands back the exit status, so that a caller can refuse in a single
// return statement.
int refuse(const std::string& problem) {
  std::fprintf(stderr, "velna-organizer: %s\n", problem.c_str());
  return kStatusBadArguments;
}

bool writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One test covers opening, writing and flushing: a stream that failed stays failed. The flush
  // has to come before the test, since buffered bytes may not have reached the file yet.
  return static_cast<bool>(file.flush());
}

// Starts the command with "--device PATH" added, on the same terminal. The
// pid, or -1 with `problem` set when it could not be run.
pid_t startCommand(const std::vector<std::string>& command, const std::string& device,
                   std::string& problem) {
  std::vector<std::string> arguments = command;
  arguments.emplace_back("--device");
  arguments.push_back(device);
  // execvp wants a null-terminated array of mutable pointers. They point into `arguments`, so that
  // vector must be complete before the first is taken: a later push_back could move the strings.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int report[2];
  // Close-on-exec makes the pipe tell the outcome of the exec: it closes silently on success and
  // carries errno on failure.
  if (::pipe2(report, O_CLOEXEC) != 0) {
    problem = std::string("cannot run the command: ") + std::strerror(errno);
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Must come before the exec, because a signal mask is inherited through it.
    SignalWatch::restoreInChild();
    ::execvp(argv[0], argv.data());
    const int error = errno;
    // The parent gets errno as raw bytes. _exit then ends the child without flushing the stdio
    // buffers it copied from the parent, which would print their contents twice.
    [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  // A read of 0 bytes means that the exec went through. This works because the parent closed its
  // write end above; otherwise the read would never meet the end of the pipe.
  const bool failed = child < 0 || ::read(report[0], &error, sizeof error) == sizeof error;
  ::close(report[0]);
  if (!failed) return child;
  problem = "cannot run " + command.front() + ": " + std::strerror(child < 0 ? errno : error);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return -1;
}

// Carries the memory from one session to the next, so that a backup can send what an earlier
// restore brought. It keeps references to the options and the conversation, which must outlive it.
class Organizer {
 public:
  Organizer(const Options& options, std::string memory, Conversation& conversation)
      : options_(options), memory_(std::move(memory)), conversation_(conversation) {}

  // Serves one session; false when no further session can follow.
  bool serve(Line& line, SessionKind kind) {
    conversation_.sessionStarted(kind);
    conversation_.note(line.now(), kind == SessionKind::Backup
                                       ? "session: backup (two stop bits)"
                                       : "session: restore (one stop bit)");
    SessionEnd end = SessionEnd::Closed;
    if (kind == SessionKind::Backup) {
      end = runBackup(line, memory_, options_, conversation_);
    } else {
      RestoreResult result = runRestore(line, options_, conversation_);
      end = result.end;
      // Runs whichever way the restore ended; the result's end was copied out beforehand.
      keepReceived(std::move(result.received), line);
    }
    conversation_.note(line.now(), endText(end));
    // A hang-up or a stop ends the caller's loop, even when more sessions were asked for.
    return end == SessionEnd::Closed || end == SessionEnd::Over;
  }

 private:
  static std::string_view endText(SessionEnd end) {
    switch (end) {
      case SessionEnd::Closed: return "the PC closed the port";
      case SessionEnd::HungUp: return "line hung up";
      case SessionEnd::Stopped: return "stopped";
      case SessionEnd::Over: return "the conversation is over";
    }
    return "";
  }

  // The file is written before the bytes are moved into memory_, as the move empties them. With
  // keepData set, memory_ stays as loaded and later backups send the same data again.
  void keepReceived(std::string received, Line& line) {
    if (!options_.savePath.empty() && !writeFile(options_.savePath, received)) {
      conversation_.note(line.now(), "cannot write " + options_.savePath);
    }
    if (!options_.keepData) memory_ = std::move(received);
  }

  const Options& options_;
  std::string memory_;
  Conversation& conversation_;
};

// With a command, the terminal's path goes to it as an argument; without one, the path is printed
// for whoever wants to open it.
int runOnPty(const Options& options, Organizer& organizer, SignalWatch& signals) {
  std::string problem;
  const auto line = PtyLine::create(signals, problem);
  if (!line) return refuse(problem);
  pid_t child = -1;
  if (!options.command.empty()) {
    child = startCommand(options.command, line->path(), problem);
    if (child < 0) return refuse(problem);
    signals.setChild(child);
  } else {
    std::printf("%s\n", line->path().c_str());
    // stdout is buffered when it is a pipe, and a reader waiting there for the path would
    // otherwise not see it before the sessions are over.
    std::fflush(stdout);
  }
  // Without a session limit the loop runs until awaitSession gives nothing or serve returns false.
  // With a limit of 2, `served` takes the values 0 and 1, and the test 2 < 2 ends it.
  for (std::uint64_t served = 0; !options.sessions || served < *options.sessions; ++served) {
    const auto kind = line->awaitSession();
    if (!kind || !organizer.serve(*line, *kind)) break;
  }
  if (child > 0 && !signals.childStatus()) ::waitpid(child, nullptr, 0);
  return 0;
}

// The kind of session comes from the options here, not from the line. options.mode is read
// unchecked, so it must be set whenever linkPath is. Without a session count, one session is
// served.
int runOnDevice(const Options& options, Organizer& organizer, SignalWatch& signals) {
  std::string problem;
  const auto line =
      DeviceLine::open(options.linkPath, *options.mode, options.baud.value_or(9600), signals, problem);
  if (!line) return refuse(problem);
  for (std::uint64_t served = 0; served < options.sessions.value_or(1); ++served) {
    if (!organizer.serve(*line, *options.mode)) break;
  }
  return 0;
}

int run(std::span<const std::string> arguments) {
  const ParsedOptions parsed = parseOptions(arguments);
  switch (parsed.request) {
    case ArgumentsRequest::Help: std::fputs(usageText().c_str(), stdout); return 0;
    case ArgumentsRequest::Version: std::fputs(versionLine(kProgramName).c_str(), stdout); return 0;
    case ArgumentsRequest::Refuse:
      std::fputs(refusalText(kProgramName, parsed.problem).c_str(), stderr);
      return kStatusBadArguments;
    case ArgumentsRequest::Run: break;
  }
  // The text format, the log and the listing texts are UTF-8 outside.
  if (const auto missing = missingConverterLine(kProgramName, TextCodec::utf8())) {
    std::fputs(missing->c_str(), stderr);
    return kMissingConverterStatus;
  }
  const Options& options = *parsed.options;
  LoadedMemory memory = loadMemory(options.dataPath);
  if (!memory.bytes) return refuse(memory.problem);
  // An export ends the run before any line is opened or command started.
  if (!options.exportPath.empty()) {
    return writeFile(options.exportPath, *memory.bytes) ? 0 : refuse("cannot write " + options.exportPath);
  }

  // The line's pace is kept by timed waits of a character's time or a
  // burst's; the kernel's default slack of 50 us would stretch each of them.
  (void)::prctl(PR_SET_TIMERSLACK, 1UL);
  // Declared before the line is created, since the line and the run functions work with it by
  // reference.
  SignalWatch signals;
  Conversation conversation(options.logPath, Clock::now());
  if (!conversation.logOpen()) return refuse("cannot write " + options.logPath);
  Organizer organizer(options, std::move(*memory.bytes), conversation);
  const int status = options.linkPath.empty() ? runOnPty(options, organizer, signals)
                                              : runOnDevice(options, organizer, signals);
  // A refusal has printed its problem already, so no summary follows it.
  if (status != 0) return status;
  std::fprintf(stderr, "%s\n", conversation.summary().c_str());
  return conversation.faults().empty() ? 0 : kStatusFault;
}

}  // namespace

}  // namespace velna::organizer

// The standard streams come first: a new descriptor takes the lowest free number, so a file opened
// earlier could land on a missing 0, 1 or 2 and receive the messages meant for that stream.
int main(int argc, char** argv) {
  velna::openMissingStandardStreams();
  // Skips the program name. With argc 0 the range starts at argv itself and is empty, where argv +
  // 1 would lie past its end.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return velna::organizer::run(arguments);
}
