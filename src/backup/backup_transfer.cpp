/*
 * Leads the user through a backup: asks for a name, receives into that name's pair of files, shows
 * the outcome and asks whether to go again. The opening and closing of the port belong to the
 * question loop, so receiveInto can also be called alone on a port that is already open. Only an
 * outcome of the receive loop comes back as a value; refused files, failures and stop requests
 * leave through the program end.
 */
#include "backup/backup_transfer.h"

#include <optional>
#include <string>
#include <variant>

#include "base/text/texts.h"
#include "backup/backup_files.h"
#include "backup/listing_file.h"
#include "backup/port_feed.h"
#include "backup/receive_listener.h"
#include "backup/receive_loop.h"
#include "backup/receive_replier.h"
#include "backup/receive_screen.h"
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
  // A value with no case above gives an empty text, which showOutcome writes as an empty line.
  return {};
}

BackupTransfer::BackupTransfer(Console& console, SerialPort& port, FileSystem& files,
                               ProgramEnd& end, BackupState& state)
    : console_(console), port_(port), files_(files), end_(end), state_(state) {}

void BackupTransfer::run() {
  // Each round closes the port before it returns, so the next one can open it again.
  while (runOnce() == Answer::Again) {
  }
}

BackupTransfer::Answer BackupTransfer::runOnce() {
  endOnFailure(end_, port_.open(SerialConfig::Backup));
  console_.writeLine(" ");
  console_.writeLine(texts::kBackupNameQuestion);
  const std::string name = readText(console_);
  // The argument is evaluated first, so both files are finished before the message appears. The
  // screen shows the name as typed, not the file names made from it.
  showOutcome(receiveInto(backupFileNames(name, NameRule::AsTyped)), name);

  const Answer answer = askAgain();
  if (answer == Answer::Done) console_.writeLine(texts::kEnd);
  endOnFailure(end_, port_.close());
  return answer;
}

TransferOutcome BackupTransfer::receiveInto(const CaptureNames& names) {
  // The constructor resets both members to None and false, so values from an earlier round never
  // pass for this one's. As members they can still be read after the files object is gone.
  BackupFiles backupFiles(files_, end_, &placement_, &earlier_);
  if (kept_) backupFiles.keepEarlier(*kept_);
  // Both names are taken before the organizer is waited for, so a refused name ends the program
  // with nothing sent.
  if (std::optional<BackupFiles::Failure> refused = backupFiles.create(names)) endWith(*refused);
  ListingFile& listing = backupFiles.listing();
  console_.writeLine(texts::kReceiveReady);
  console_.writeLine(texts::kTransferStarting);
  listing.writeHeaderLine();
  if (const std::optional<FileIoFailure>& failure = listing.failure()) endWith(*failure);

  port_.awaiting(Awaiting{Awaiting::What::StartCharacters});
  (void)charsOrEnd(end_, port_.readChars(2));  // the organizer's start characters, not captured
  port_.awaiting(Awaiting{Awaiting::What::Organizer});
  // Sent only after both start characters have been read, and before the feed exists, so the feed
  // starts behind them.
  endOnFailure(end_, port_.writeLine(std::string(1, wire::kDC1)));
  console_.writeLine(texts::kReceivingBanner);
  console_.writeLine(texts::kStopKeyHint);

  // These objects refer to the port and to parts of backupFiles. Being declared after it, they are
  // destroyed before it.
  PortFeed feed(port_, backupFiles.capture());
  RecordReader reader(feed);
  LineReplier replier(port_);
  ReceiveScreen screen(console_);
  // The listing first: a "#" shows an item that is in it.
  ReceiveListeners listeners({&listing, &screen});
  ReceiveContext context{reader, replier, listeners, state_, end_.stopRequests()};
  // When the loop ends without an outcome, this call does not return; the files are still
  // registered with the program end then, which closes them as unfinished.
  const TransferOutcome outcome = outcomeOf(receiveRecords(context));
  // What the outcome's message says must already be true on disk.
  if (std::optional<BackupFiles::Failure> failure = backupFiles.finish(
          outcome == TransferOutcome::Completed ? BackupEnding::Completed
                                                : BackupEnding::Unfinished)) {
    // A failure here takes the outcome's place: even after a Completed transfer the program ends
    // with the file's report, and the completion message is not shown.
    endWith(*failure);
  }
  return outcome;
}

void BackupTransfer::endWith(const ReceiveFailure& failure) {
  // A port failure ends the program here, so the get below meets only a file's failure.
  if (const PortFailure* line = std::get_if<PortFailure>(&failure)) endProgramOn(end_, *line);
  const FileIoFailure& file = std::get<FileIoFailure>(failure);
  end_.fatalError(file.failure.kind, file.location());
}

TransferOutcome BackupTransfer::outcomeOf(const ReceiveEnd& ended) {
  switch (ended.kind) {
    case ReceiveEnd::Kind::Outcome:
      break;
    // No break from here on: each of these cases ends the program, and only Outcome reaches the
    // return. Failed must carry its failure, which is read without a test.
    case ReceiveEnd::Kind::Stopped:
      end_.honourStop();
    case ReceiveEnd::Kind::Failed:
      endWith(*ended.failure);
    case ReceiveEnd::Kind::FeedEnded:
      // A port's feed waits for the organizer or fails; were it to end, the
      // line would be gone.
      end_.fatalError(FatalError::DeviceIoError, "");
  }
  return ended.outcome;
}

void BackupTransfer::endWith(const BackupFiles::Failure& failure) {
  end_.fatalError(failure.failure.kind, failure.location);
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
    // Checked before every wait, so a stop request is also honoured after an ignored key. Typing Q
    // and then y passes here twice and returns Again.
    end_.checkPoint();
    // A special key comes as one text of two bytes and so never matches.
    const std::string key = console_.waitKey();
    if (key == "Y" || key == "y") return Answer::Again;
    if (key == "N" || key == "n") return Answer::Done;
  }
}

}  // namespace velna
