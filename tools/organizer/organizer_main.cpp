// velna-organizer: plays a VELNA organizer on a pseudo-terminal (or a serial
// device) so that velna can back up and restore without hardware.
#include <sys/prctl.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "common/tool_files.h"
#include "conversation.h"
#include "memory.h"
#include "options.h"
#include "pty_line.h"
#include "session.h"
#include "base/files/file_system_posix.h"
#include "base/lifetime/program_start.h"
#include "base/files/standard_streams.h"
#include "base/text/messages.h"
#include "base/text/text_codec.h"
#include "signals.h"

namespace velna::organizer {

namespace {

constexpr int kStatusFault = 1;
constexpr int kStatusFiles = 3;
static_assert(kStatusFiles == kStatusStandardOutputFailed, "standard output is one of its files");

void complain(const std::string& text) {
  const std::string line = std::string(kProgramName) + ": " + text + "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

int refuse(const std::string& problem) {
  complain(problem);
  return kStatusBadArguments;
}

// "velna-organizer: WHAT (LOCATION)", status 3.
int filesFailed(const std::string& what, const std::string& location) {
  complain(fill(trLocal("%1 (%2)"), {what, location}));
  return kStatusFiles;
}

// "velna-organizer: WHAT (LOCATION)" for a text that standard output did not
// take, kStatusStandardOutputFailed.
int outputFailed(const std::string& what, const std::string& location) {
  complain(fill(trLocal("%1 (%2)"), {what, location}));
  return kStatusStandardOutputFailed;
}

// Writes `text` to standard output at once; where it failed, if it did.
std::optional<std::string> print(const std::string& text) {
  const std::unique_ptr<OutputFile> out = standardOutputFile();
  std::optional<FileFailure> failure = out->append(text);
  if (!failure) failure = out->close();
  if (!failure) return std::nullopt;
  return tools::describeFailure("writing", tools::kStandardOutput, *failure);
}

// The log file, written in place so that it can be read as it grows.
Opened<OutputFile> openLog(const std::string& path) {
  if (path == tools::kStandardOutput) return {standardOutputFile(), std::nullopt};
  PosixFileSystem files(TextCodec::shiftJis());
  return files.create(path);
}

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
      keepReceived(std::move(result), line);
    }
    conversation_.note(line.now(), endText(end));
    return end == SessionEnd::Closed || end == SessionEnd::Over;
  }

  // The failures of its own files, as messages; empty when there were none.
  [[nodiscard]] const std::vector<std::string>& fileFailures() const { return fileFailures_; }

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

  // --save gets what the restore received, whole or cut short; the memory
  // takes it only when the restore completed, so that a restore that did
  // not leaves the organizer as it was.
  void keepReceived(RestoreResult result, Line& line) {
    if (!options_.savePath.empty()) {
      if (std::optional<std::string> failure = tools::writeWholeFile(options_.savePath, result.received)) {
        conversation_.note(line.now(), "cannot save what the restore received (" + *failure + ")");
        fileFailures_.push_back("cannot save what a restore received (" + *failure + ")");
      }
    }
    if (options_.keepData) return;
    if (!result.complete) {
      conversation_.note(line.now(), "the restore did not complete: the memory is kept");
      return;
    }
    memory_ = std::move(result.received);
  }

  const Options& options_;
  std::string memory_;
  Conversation& conversation_;
  std::vector<std::string> fileFailures_;
};

// How the serving ended: a status that decides at once (nullopt: the
// verdict is the organizer's), and the command's end when it ran one.
struct Served {
  std::optional<int> status;
  std::optional<CommandEnd> command;
};

Served runOnPty(const Options& options, Organizer& organizer, SignalWatch& signals) {
  std::string problem;
  const auto line = PtyLine::create(signals, problem);
  if (!line) return {refuse(problem), std::nullopt};
  pid_t child = -1;
  if (!options.command.empty()) {
    const StartedCommand started = startCommand(options.command, line->path());
    if (started.pid < 0) {
      complain(fill(trLocal("cannot run the command (%1)"), {started.problem}));
      return {started.status, std::nullopt};
    }
    child = started.pid;
    signals.setChild(child);
  } else if (std::optional<std::string> failure = print(line->path() + "\n")) {
    return {outputFailed(trLocal("cannot show the device path"), *failure), std::nullopt};
  }
  for (std::uint64_t served = 0; !options.sessions || served < *options.sessions; ++served) {
    const auto kind = line->awaitSession();
    if (!kind || !organizer.serve(*line, *kind)) break;
  }
  if (child < 0) return {};
  return {std::nullopt,
          judgeCommand(options.command.front(), awaitCommand(child, signals.childStatus()))};
}

Served runOnDevice(const Options& options, Organizer& organizer, SignalWatch& signals) {
  std::string problem;
  const auto line =
      DeviceLine::open(options.linkPath, *options.mode, options.baud.value_or(9600), signals, problem);
  if (!line) return {refuse(problem), std::nullopt};
  for (std::uint64_t served = 0; served < options.sessions.value_or(1); ++served) {
    if (!organizer.serve(*line, *options.mode)) break;
  }
  return {};
}

// Everything after the command line: the files checked first, then the
// conversation, then the verdict.
int serve(const Options& options) {
  tools::ToolFileSystem files;
  LoadedMemory memory = loadMemory(files, options.dataPath);
  if (!memory.bytes) return filesFailed(trLocal("cannot use the data"), memory.problem);
  if (!options.exportPath.empty()) {
    if (std::optional<std::string> failure = tools::writeWholeFile(options.exportPath, *memory.bytes)) {
      return filesFailed(trLocal("cannot export the memory"), *failure);
    }
    return 0;
  }
  if (!options.savePath.empty()) {
    if (std::optional<std::string> failure = tools::checkWritable(options.savePath)) {
      return filesFailed(trLocal("cannot save what a restore receives"), *failure);
    }
  }
  Opened<OutputFile> log{nullptr, std::nullopt};
  if (!options.logPath.empty()) {
    log = openLog(options.logPath);
    if (log.failure) {
      return filesFailed(trLocal("cannot write the log"),
                         tools::describeFailure("creating", options.logPath, *log.failure));
    }
  }

  // The line's pace is kept by timed waits of a character's time or a
  // burst's; the kernel's default slack of 50 us would stretch each of them.
  (void)::prctl(PR_SET_TIMERSLACK, 1UL);
  SignalWatch signals;
  Conversation conversation(std::move(log.file), Clock::now());
  Organizer organizer(options, std::move(*memory.bytes), conversation);
  const Served served = options.linkPath.empty() ? runOnPty(options, organizer, signals)
                                                 : runOnDevice(options, organizer, signals);
  std::vector<std::string> failures = organizer.fileFailures();
  if (std::optional<FileFailure> failure = conversation.closeLog()) {
    failures.push_back("cannot write the log (" +
                       tools::describeFailure("writing", options.logPath, *failure) + ")");
  }
  for (const std::string& failure : failures) complain(failure);
  if (served.status) return *served.status;
  std::fprintf(stderr, "%s\n", conversation.summary().c_str());
  if (served.command && served.command->status) {
    complain(served.command->message);
    return *served.command->status;
  }
  if (!failures.empty()) return kStatusFiles;
  return conversation.faults().empty() ? 0 : kStatusFault;
}

int run(std::span<const std::string> arguments) {
  const ParsedOptions parsed = parseOptions(arguments);
  switch (parsed.request) {
    case ArgumentsRequest::Help:
    case ArgumentsRequest::Version: {
      const bool help = parsed.request == ArgumentsRequest::Help;
      if (std::optional<std::string> failure = print(help ? usageText() : versionLine(kProgramName))) {
        return outputFailed(help ? trLocal("cannot show the help") : trLocal("cannot show the version"),
                            *failure);
      }
      return 0;
    }
    case ArgumentsRequest::Refuse:
      std::fputs(refusalText(kProgramName, parsed.problem).c_str(), stderr);
      return kStatusBadArguments;
    case ArgumentsRequest::Run: break;
  }
  // The text format, the log and the listing texts are UTF-8 outside.
  if (const auto missing = missingConverterLine(kProgramName, TextCodec::utf8())) {
    std::fputs(missing->c_str(), stderr);
    return kStatusMissingConverter;
  }
  return serve(*parsed.options);
}

}  // namespace

}  // namespace velna::organizer

int main(int argc, char** argv) {
  velna::openMissingStandardStreams(velna::MissingOutput::Fail);
  // The messages' language and the terminal's encoding; numbers and the
  // rest stay as the C locale has them.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  velna::openMessages();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return velna::organizer::run(arguments);
}
