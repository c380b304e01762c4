#include "app/backup_command.h"

#include <optional>
#include <string>
#include <vector>

#include "app/command_messages.h"
#include "base/text/messages.h"
#include "app/file_facts.h"
#include "app/transfer_run.h"
#include "backup/backup_transfer.h"
#include "link/port_failure.h"
#include "base/argument_convention.h"
#include "base/files/replaced_file.h"
#include "base/lifetime/fatal_error.h"

namespace velna {

namespace {

// The files of the backup there are now, each with the bytes it holds: the
// capture, its temporary, the listing, its temporary.
std::vector<FileSize> sizesOnDisk(FileSystem& files, const CaptureNames& names) {
  std::vector<FileSize> sizes;
  for (const std::string& path : {names.capture, partialNameFor(files, names.capture),
                                  names.listing, partialNameFor(files, names.listing)}) {
    if (const std::optional<std::uint64_t> size = bytesBefore(files, path, std::nullopt)) {
      sizes.push_back({path, *size});
    }
  }
  return sizes;
}

}  // namespace

int runBackup(const CommandOptions& options, const CommandEnvironment& environment) {
  const Messages messages(TextCodec::forLocale());
  const std::optional<CaptureNames> names = commandNames(options, messages.codec());
  if (!names) {
    messages.refuseName();
    return kStatusBadArguments;
  }
  TransferRun run(options, environment, messages.codec());
  const auto partOf = [&](const std::string& path) { return partialNameFor(run.files, path); };
  const std::string listingPart = partOf(names->listing);
  const std::string capturePart = partOf(names->capture);
  if (exists(run.files, listingPart) && !exists(run.files, capturePart)) {
    // An earlier backup ended between putting its capture and its listing in place.
    messages.line(leftListingNote(listingPart, *names));
  }
  BackupState state;
  BackupTransfer backup(run.console, run.meter, run.files, run.end, state);
  if (options.keep) backup.keepEarlier(*options.keep);
  const auto received = [&] { return receivedText(run.meter.counts()); };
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
    std::string files = unfinishedFilesText(backup.placement(), *names, existedBefore, partOf);
    if (report.starts_with(reportText(FatalError::DiskFull))) {
      // The files hold less than what arrived: what is there, exactly.
      files = diskFullFilesText(sizesOnDisk(run.files, *names),
                                existedBefore && backup.placement() == BackupPlacement::Parts,
                                *names, run.meter.counts().items);
    }
    messages.line(fill(tr("%1; %2; %3"), {report, files, received()}));
  };
  // A fatal failure, a stop request or a wait that gave up ends the program
  // with its own status, once the files are finished; this is its closing
  // line.
  run.end.onExit([&](int status) { tellUnfinished(endingReport(status, run.console)); });
  endOnFailure(run.end, run.meter.open(SerialConfig::Backup));
  if (run.progress) run.progress->show(waitingText(options.serialDevice, options.timeout));
  const TransferOutcome outcome = backup.receiveInto(*names);
  endOnFailure(run.end, run.meter.close());
  if (outcome != TransferOutcome::Completed) {
    tellUnfinished(std::string(outcomeMessage(outcome)));
    return kStatusIncomplete;
  }
  run.finishProgress();
  messages.line(fill(tr("%1 %2 and %3 written; %4"),
                     {outcomeMessage(outcome), names->capture, names->listing, received()}));
  return kStatusCompleted;
}

}  // namespace velna
