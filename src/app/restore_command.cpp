#include "app/restore_command.h"

#include <optional>
#include <string>
#include <vector>

#include "app/command_messages.h"
#include "base/text/messages.h"
#include "app/file_facts.h"
#include "app/transfer_run.h"
#include "backup/capture_check.h"
#include "base/argument_convention.h"
#include "link/port_failure.h"
#include "link/wire.h"
#include "restore/restore_transfer.h"

namespace velna {

namespace {

// The check before a restore: 0 to go on, else the status to end with. A
// stop request ends the reading (its file fails as "stopped") and the
// program with its usual report.
int checkBeforeRestore(TransferRun& run, const std::string& path, bool force,
                       const Messages& messages) {
  FileSystem& files = run.files;
  Opened<InputFile> opened = files.openForReading(path);
  if (!opened.file) {
    messages.fileFailure(*opened.failure, "opening", path);
    return kStatusDeviceOrFile;
  }
  std::vector<CheckFinding> findings;
  const CheckSummary summary =
      checkCapture(*opened.file, [&](const CheckFinding& finding) { findings.push_back(finding); });
  if (summary.failure && run.stops.pending() != StopRequest::None) {
    const int status = kStatusSignalBase + run.stops.signalNumber();
    messages.line(fill(tr("%1; nothing was sent"), {endingReport(status, run.console)}));
    return status;
  }
  if (summary.failure) {
    messages.fileFailure(*summary.failure, "reading", path);
    return kStatusDeviceOrFile;
  }
  if (findings.empty()) return 0;
  for (const CheckFinding& finding : findings) messages.finding(path, finding);
  // What a backup itself passes over is sent as it is, as the menu sends it.
  if (summary.damage == 0) return 0;
  messages.line(damageVerdict(path, summary.damage, force));
  return force ? 0 : kStatusRefusedCapture;
}

}  // namespace

int runRestore(const CommandOptions& options, const CommandEnvironment& environment) {
  const Messages messages(TextCodec::forLocale());
  const std::optional<CaptureNames> names = commandNames(options, messages.codec());
  if (!names) {
    messages.refuseName();
    return kStatusBadArguments;
  }
  const std::string& path = names->capture;
  TransferRun run(options, environment, messages.codec());
  if (const int refused = checkBeforeRestore(run, path, options.force, messages)) return refused;
  // The characters a restore of the capture sends: those before its first 1A.
  run.meter.setTotal(bytesBefore(run.files, path, wire::kEndOfFile).value_or(0));

  RestoreTransfer restore(run.console, run.meter, run.files, run.end);
  const auto summary = [&] {
    return restoreSummary(path, restore.itemsAcknowledged(), run.meter.counts());
  };
  // A fatal failure, a stop request or a wait that gave up ends the program
  // with its own status; this is its closing line.
  run.end.onExit([&](int status) {
    run.finishProgress();
    messages.line(fill(tr("%1; %2"), {endingReport(status, run.console), summary()}));
  });
  endOnFailure(run.end, run.meter.open(SerialConfig::Restore));
  const RestoreOutcome outcome = restore.replay(path);
  run.finishProgress();
  if (outcome != RestoreOutcome::Completed) {
    // The organizer's stop or a wrong answer, as the restore showed it.
    messages.line(fill(tr("%1; %2"), {run.console.lastLine(), summary()}));
    return kStatusIncomplete;
  }
  messages.line(fill(tr("restore complete; %1"), {summary()}));
  return kStatusCompleted;
}

}  // namespace velna
