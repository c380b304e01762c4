#include "backup/backup_transfer.h"

#include <string>

#include "base/text/texts.h"
#include "backup/backup_files.h"
#include "backup/listing_file.h"
#include "backup/receive_flow_control.h"
#include "backup/receive_loop.h"
#include "backup/record_reader.h"
#include "link/wire.h"

namespace velna {

std::string_view outcomeMessage(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      return texts::kReceiveComplete;
    case TransferOutcome::TransferError:
      return texts::kTransferErrorMessage;
    case TransferOutcome::OrganizerStop:
      return texts::kOrganizerStopMessage;
    case TransferOutcome::ModeError:
      return texts::kModeErrorMessage;
    case TransferOutcome::ChecksumError:
      return texts::kChecksumErrorMessage;
    case TransferOutcome::DataSelectionError:
      return texts::kDataSelectionErrorMessage;
    case TransferOutcome::RecordTypeError:
      return texts::kRecordTypeErrorMessage;
  }
  return {};
}

BackupTransfer::BackupTransfer(Console& console, SerialPort& port, FileSystem& files,
                               ProgramEnd& end, BackupState& state)
    : console_(console), port_(port), files_(files), end_(end), state_(state) {}

void BackupTransfer::run() {
  while (runOnce() == Answer::Again) {
  }
}

BackupTransfer::Answer BackupTransfer::runOnce() {
  endOnFailure(end_, port_.open(SerialConfig::Backup));
  console_.writeLine(" ");
  console_.writeLine(texts::kBackupNameQuestion);
  const std::string name = readText(console_);
  showOutcome(receiveInto(backupFileNames(name, NameRule::AsTyped)), name);

  const Answer answer = askAgain();
  if (answer == Answer::Done) console_.writeLine(texts::kEnd);
  endOnFailure(end_, port_.close());
  return answer;
}

TransferOutcome BackupTransfer::receiveInto(const CaptureNames& names) {
  BackupFiles backupFiles(files_, end_, &placement_, &earlier_);
  backupFiles.create(names);
  ListingFile& listing = backupFiles.listing();
  console_.writeLine(texts::kReceiveReady);
  console_.writeLine(texts::kTransferStarting);
  listing.writeHeaderLine();

  port_.awaiting(Awaiting{Awaiting::What::StartCharacters});
  (void)charsOrEnd(end_, port_.readChars(2));  // the organizer's start characters, not captured
  port_.awaiting(Awaiting{Awaiting::What::Organizer});
  endOnFailure(end_, port_.writeLine(std::string(1, wire::kDC1)));
  console_.writeLine(texts::kReceivingBanner);
  console_.writeLine(texts::kStopKeyHint);

  RecordReader reader(port_, backupFiles.capture(), end_);
  ReceiveFlowControl flow(port_, end_);
  flow.reset();
  ReceiveContext context{reader, flow, listing, console_, state_, end_};
  // The port's feed never ends: it waits for the organizer, or the program
  // ends.
  const TransferOutcome outcome = receiveRecords(context).outcome.value();
  // What the outcome's message says must already be true on disk.
  backupFiles.finish(outcome == TransferOutcome::Completed ? BackupEnding::Completed
                                                           : BackupEnding::Unfinished);
  return outcome;
}

void BackupTransfer::showOutcome(TransferOutcome outcome, const std::string& name) {
  console_.writeLine(outcomeMessage(outcome));
  if (outcome != TransferOutcome::Completed) return;
  console_.write(texts::kFileNameOpen);
  console_.write(" ");
  console_.write(name);
  console_.write(" ");
  console_.writeLine(texts::kFileNameClose);
}

BackupTransfer::Answer BackupTransfer::askAgain() {
  console_.writeLine(texts::kAgainQuestion);
  for (;;) {
    end_.checkPoint();
    // A special key comes as one text of two bytes and so never matches.
    const std::string key = console_.waitKey();
    if (key == "Y" || key == "y") return Answer::Again;
    if (key == "N" || key == "n") return Answer::Done;
  }
}

}  // namespace velna
