#include "app/command_mode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/devices_command.h"
#include "app/metered_port.h"
#include "app/progress_line.h"
#include "base/argument_convention.h"
#include "base/console/last_line_console.h"
#include "base/files/capture_names.h"
#include "base/files/disk_file_system.h"
#include "base/lifetime/program_end.h"
#include "base/files/standard_streams.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/text_codec.h"
#include "base/text/texts.h"
#include "backup/backup_files.h"
#include "backup/backup_transfer.h"
#include "backup/capture_check.h"
#include "backup/receive_context.h"
#include "link/serial_port_factory.h"
#include "link/wire.h"
#include "restore/restore_transfer.h"

namespace velna {

namespace {

constexpr std::string_view kPrefix = "velna: ";

void put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The command mode's endings: statuses that tell, and no key wait.
EndingPolicy commandPolicy() {
  EndingPolicy policy;
  policy.endStatus = kStatusIncomplete;  // the restore's stop and a wrong answer
  policy.failureStatus = kStatusDeviceOrFile;
  policy.gaveUpStatus = kStatusIncomplete;
  policy.statusFromSignal = true;
  policy.waitForKey = false;
  return policy;
}

std::string plural(long count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// Speaks to the user on standard error in the locale's encoding. Texts
// handed to it are Shift-JIS; control characters in them (from the line or
// a name) are shown as \xHH, never sent to the terminal.
class Messages {
 public:
  explicit Messages(TextCodec codec) : codec_(std::move(codec)) {}

  void line(std::string_view shiftJis) const {
    std::string safe;
    for (const char c : shiftJis) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        static constexpr std::string_view kDigits = "0123456789ABCDEF";
        safe += "\\x";
        safe.push_back(kDigits[byte >> 4]);
        safe.push_back(kDigits[byte & 0xF]);
      } else {
        safe.push_back(c);
      }
    }
    put(stderr, codec_.toOutside(std::string(kPrefix) + safe) + "\n");
  }
  [[nodiscard]] const TextCodec& codec() const { return codec_; }

 private:
  const TextCodec codec_;
};

// Everything one transfer command runs on, built in the order the program
// needs: the stop requests before any thread, the console and the program
// end before the port.
struct TransferRun {
  TransferRun(const CommandOptions& options, const CommandEnvironment& environment,
              const TextCodec& codec)
      : files(codec, &stops),
        port(makeSerialPort(options.serialDevice, end, stops,
                            PortOptions{options.timeout, environment.systemRoot})),
        meter(*port, [this](const TransferCounts& counts) {
          if (progress) progress->update(counts);
        }) {
    installSignalHandlers(stops);
    console.attach(end);
    const bool wanted = options.progress == ProgressChoice::On ||
                        (options.progress == ProgressChoice::Auto && environment.stderrIsTerminal);
    if (wanted) {
      progress.emplace([](std::string_view text) { put(stderr, text); },
                       [] { return std::chrono::steady_clock::now(); });
    }
  }
  void finishProgress() {
    if (progress) progress->finish();
  }

  StopRequests stops;
  // The transfers' screen texts are not shown (the command mode has its
  // progress line and its closing line instead); the last line tells how the
  // program ended. The marks of a backup's and a restore's items.
  LastLineConsole console{std::string{wire::kAcknowledge} + std::string(texts::kResumeWait)};
  ProgramEnd end{console, stops, commandPolicy()};
  DiskFileSystem files;
  std::unique_ptr<SerialPort> port;
  std::optional<ProgressLine> progress;
  MeteredPort meter;
};

// How a program ended by a stop request tells it: the break key's own text,
// or the signal that terminated it.
std::string endingReport(int status, const LastLineConsole& console) {
  switch (status - kStatusSignalBase) {
    case kSignalBreak: return std::string(texts::kBreak);
    case kSignalTerminate:
    case kSignalHangUp: return "Terminated (" + signalName(status - kStatusSignalBase) + ")";
    default: return console.lastLine();
  }
}

// The files NAME from the command line names, in Shift-JIS as the
// transfers take them; none when NAME has no Shift-JIS form.
std::optional<CaptureNames> namesOf(const CommandOptions& options, const TextCodec& codec) {
  const std::optional<std::string> name = codec.toShiftJis(options.name);
  if (!name) return std::nullopt;
  return givenCaptureNames(*name);
}

// A failure of a file read before any transfer, in the fatal report's shape.
int fileFailed(const Messages& messages, const FileFailure& failure, std::string_view doing,
               const std::string& path) {
  messages.line(std::string(reportText(failure.kind)) + " (" + std::string(doing) + " " + path +
                ": " + failure.reason + ")");
  return kStatusDeviceOrFile;
}

// The bytes of a file before its first byte `end` (its whole size without
// one), as far as it can be read; none when it cannot be opened.
std::optional<std::uint64_t> bytesBefore(FileSystem& files, const std::string& path,
                                         std::optional<char> end) {
  Opened<InputFile> opened = files.openForReading(path);
  if (!opened.file) return std::nullopt;
  std::vector<char> buffer(64 * 1024);
  std::uint64_t size = 0;
  for (;;) {
    const InputFile::ReadResult got = opened.file->read(buffer.data(), buffer.size());
    if (got.failure || got.count == 0) return size;
    const char* const first = buffer.data();
    const char* const last = first + got.count;
    const char* const stop = end ? std::find(first, last, *end) : last;
    size += static_cast<std::uint64_t>(stop - first);
    if (stop != last) return size;
  }
}

// The characters a restore of the capture sends: those before its first 1A.
std::optional<std::uint64_t> sendableSize(FileSystem& files, const std::string& path) {
  return bytesBefore(files, path, wire::kEndOfFile);
}

// The check before a restore: 0 to go on, else the status to end with. A
// stop request ends the reading (its file fails as "stopped") and the
// program with its usual report.
int checkBeforeRestore(TransferRun& run, const std::string& path, bool force,
                       const Messages& messages) {
  FileSystem& files = run.files;
  Opened<InputFile> opened = files.openForReading(path);
  if (!opened.file) return fileFailed(messages, *opened.failure, "opening", path);
  std::vector<CheckFinding> findings;
  const CheckSummary summary =
      checkCapture(*opened.file, [&](const CheckFinding& finding) { findings.push_back(finding); });
  if (summary.failure && run.stops.pending() != StopRequest::None) {
    const int status = kStatusSignalBase + run.stops.signalNumber();
    messages.line(endingReport(status, run.console) + "; nothing was sent");
    return status;
  }
  if (summary.failure) return fileFailed(messages, *summary.failure, "reading", path);
  if (findings.empty()) return 0;
  for (const CheckFinding& finding : findings) {
    put(stderr, messages.codec().toOutside(path) + ":" + std::to_string(finding.offset) + ": " +
                    (finding.damage ? "" : "warning: ") + finding.message + "\n");
  }
  // What a backup itself passes over is sent as it is, as the menu sends it.
  if (summary.damage == 0) return 0;
  if (force) {
    messages.line(path + ": " + plural(summary.damage, "damage finding") + "; sent all the same (--force)");
    return 0;
  }
  messages.line(path + " refused: " + plural(summary.damage, "damage finding") +
                " (velna-capture check shows them; --force sends it all the same)");
  return kStatusRefusedCapture;
}

int runRestore(const CommandOptions& options, const CommandEnvironment& environment) {
  const Messages messages(TextCodec::forLocale());
  const std::optional<CaptureNames> names = namesOf(options, messages.codec());
  if (!names) {
    put(stderr, refusalText("velna", "NAME holds a character that has no Shift-JIS form"));
    return kStatusBadArguments;
  }
  const std::string& path = names->capture;
  TransferRun run(options, environment, messages.codec());
  if (const int refused = checkBeforeRestore(run, path, options.force, messages)) return refused;
  run.meter.setTotal(sendableSize(run.files, path).value_or(0));

  RestoreTransfer restore(run.console, run.meter, run.files, run.end);
  const auto summary = [&] {
    const TransferCounts& counts = run.meter.counts();
    return "restore of " + path + ": " + plural(restore.itemsAcknowledged(), "item") +
           " acknowledged, " + std::to_string(counts.characters) + " of " +
           std::to_string(counts.total.value_or(0)) + " characters sent";
  };
  // A fatal failure, a stop request or a wait that gave up ends the program
  // with its own status; this is its closing line.
  run.end.onExit([&](int status) {
    run.finishProgress();
    messages.line(endingReport(status, run.console) + "; " + summary());
  });
  endOnFailure(run.end, run.meter.open(SerialConfig::Restore));
  const RestoreOutcome outcome = restore.replay(path);
  run.finishProgress();
  if (outcome != RestoreOutcome::Completed) {
    // The organizer's stop or a wrong answer, as the restore showed it.
    messages.line(run.console.lastLine() + "; " + summary());
    return kStatusIncomplete;
  }
  messages.line("restore complete; " + summary());
  return kStatusCompleted;
}

// Whether something is there under `path`: a name that cannot even be
// looked up (too long, not valid) names nothing.
bool exists(FileSystem& files, const std::string& path) {
  const Opened<InputFile> opened = files.openForReading(path);
  return opened.file != nullptr || (opened.failure->kind != FatalError::FileNotFound &&
                                    opened.failure->kind != FatalError::PathNotFound &&
                                    opened.failure->kind != FatalError::BadFileName);
}

// Where a backup that did not complete left what arrived, as its files say.
std::string unfinishedFiles(FileSystem& files, BackupPlacement placement, const CaptureNames& names,
                            bool existedBefore) {
  const std::string& capture = names.capture;
  const std::string& listing = names.listing;
  const auto part = [&](const std::string& path) { return partialNameFor(files, path); };
  switch (placement) {
    case BackupPlacement::None:
      return existedBefore ? "the earlier " + capture + " and " + listing + " are unchanged"
                           : "nothing was written";
    case BackupPlacement::Final: return capture + " and " + listing + " hold what arrived";
    case BackupPlacement::Parts:
      return "what arrived is in " + part(capture) + " and " + part(listing) +
             (existedBefore ? ", the earlier " + capture + " and " + listing + " are unchanged" : "");
    case BackupPlacement::CaptureOnly:
      return capture + " holds what arrived, its listing is in " + part(listing) + " (" +
             listing + " is " + (existedBefore ? "an older one" : "missing") + "; velna-capture list " +
             capture + " -o " + listing + " writes it anew)";
  }
  return "nothing was written";
}

// What a backup waits for before the organizer's first character.
std::string waitingText(const CommandOptions& options) {
  const std::string limit =
      options.timeout ? " (for up to " + std::to_string(options.timeout->count()) + " s)" : "";
  return "waiting for the organizer" + limit +
         ": start the transmission on the organizer; Ctrl+C stops";
}

// The bytes each file of the backup holds now, for those there are.
std::string sizesOnDisk(FileSystem& files, const CaptureNames& names) {
  std::string text;
  for (const std::string& path : {names.capture, partialNameFor(files, names.capture),
                                  names.listing, partialNameFor(files, names.listing)}) {
    const std::optional<std::uint64_t> size = bytesBefore(files, path, std::nullopt);
    if (!size) continue;
    text += (text.empty() ? "" : ", ") + path + " " + plural(static_cast<long>(*size), "byte");
  }
  return text.empty() ? "none of the files" : text;
}

int runBackup(const CommandOptions& options, const CommandEnvironment& environment) {
  const Messages messages(TextCodec::forLocale());
  const std::optional<CaptureNames> names = namesOf(options, messages.codec());
  if (!names) {
    put(stderr, refusalText("velna", "NAME holds a character that has no Shift-JIS form"));
    return kStatusBadArguments;
  }
  TransferRun run(options, environment, messages.codec());
  const std::string listingPart = partialNameFor(run.files, names->listing);
  const std::string capturePart = partialNameFor(run.files, names->capture);
  if (exists(run.files, listingPart) && !exists(run.files, capturePart)) {
    // An earlier backup ended between putting its capture and its listing in place.
    messages.line("note: " + listingPart + " is left by a backup that ended before its listing was in place; " +
                  names->listing + " is older than " + names->capture + "; this backup writes both anew");
  }
  BackupState state;
  BackupTransfer backup(run.console, run.meter, run.files, run.end, state);
  const auto received = [&] {
    const TransferCounts& counts = run.meter.counts();
    return plural(counts.items, "item") + ", " + plural(static_cast<long>(counts.characters), "character") +
           " received";
  };
  // How a backup that did not complete ended (`report`), where its files
  // are and what arrived.
  const auto tellUnfinished = [&](const std::string& report) {
    run.finishProgress();
    // Whether there was an earlier capture is the backup's finding, made
    // once it held the names; a backup that never took them changed
    // nothing, and what is there now is what was there.
    const bool existedBefore = backup.placement() == BackupPlacement::None
                                   ? exists(run.files, names->capture)
                                   : backup.replacesEarlier();
    std::string files = unfinishedFiles(run.files, backup.placement(), *names, existedBefore);
    if (report.starts_with(reportText(FatalError::DiskFull))) {
      // The files hold less than what arrived: what is there, exactly.
      files = "the disk took only part of what arrived: " + sizesOnDisk(run.files, *names) +
              (existedBefore && backup.placement() == BackupPlacement::Parts
                   ? " (" + names->capture + " and " + names->listing + " are the earlier ones)"
                   : "") +
              "; the organizer was told " + plural(run.meter.counts().items, "item") + " arrived";
    }
    messages.line(report + "; " + files + "; " + received());
  };
  // A fatal failure, a stop request or a wait that gave up ends the program
  // with its own status, once the files are finished; this is its closing
  // line.
  run.end.onExit([&](int status) { tellUnfinished(endingReport(status, run.console)); });
  endOnFailure(run.end, run.meter.open(SerialConfig::Backup));
  if (run.progress) run.progress->show(waitingText(options));
  const TransferOutcome outcome = backup.receiveInto(*names);
  endOnFailure(run.end, run.meter.close());
  if (outcome != TransferOutcome::Completed) {
    tellUnfinished(std::string(outcomeMessage(outcome)));
    return kStatusIncomplete;
  }
  run.finishProgress();
  messages.line(std::string(outcomeMessage(outcome)) + " " + names->capture + " and " +
                names->listing + " written; " + received());
  return kStatusCompleted;
}

int runDevices(const CommandEnvironment& environment) {
  const std::string text = devicesText(findSerialDevices(environment.systemRoot));
  return showOnStandardOutput(kProgramName, text, "device list") ? kStatusCompleted
                                                                  : kStatusStandardOutputFailed;
}

}  // namespace

int runCommand(const CommandOptions& options, const CommandEnvironment& environment) {
  switch (options.subcommand) {
    case Subcommand::Backup: return runBackup(options, environment);
    case Subcommand::Restore: return runRestore(options, environment);
    case Subcommand::Devices: return runDevices(environment);
  }
  return kStatusBadArguments;
}

}  // namespace velna
