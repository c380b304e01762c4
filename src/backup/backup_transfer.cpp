#include "backup/backup_transfer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "base/text/texts.h"
#include "backup/backup_files.h"
#include "backup/field_records.h"
#include "backup/listing_file.h"
#include "backup/mode_records.h"
#include "backup/receive_listener.h"
#include "backup/receive_flow_control.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna {

namespace {

TransferOutcome endingOf(RecordResult result) {
  switch (result) {
    case RecordResult::Completed:
      return TransferOutcome::Completed;
    case RecordResult::ModeError:
      return TransferOutcome::ModeError;
    case RecordResult::ChecksumError:
      return TransferOutcome::ChecksumError;
    case RecordResult::DataSelectionError:
      return TransferOutcome::DataSelectionError;
    case RecordResult::Continue:
      break;
  }
  return TransferOutcome::RecordTypeError;  // not reached
}

// Continue goes on with the next record; every other result ends the loop.
std::optional<TransferOutcome> outcomeOf(RecordResult result) {
  if (result == RecordResult::Continue) return std::nullopt;
  return endingOf(result);
}

// What a character between records means: the record start, a stop, or
// nothing (passed over).
enum class Between { Nothing, RecordStart, TransferError, OrganizerStop };

constexpr Between betweenRecords(char c) {
  switch (c) {
    case wire::kTransferErrorChar:
      return Between::TransferError;
    case wire::kStopChar:
      return Between::OrganizerStop;
    case wire::kRecordStart:
      return Between::RecordStart;
    default:
      return Between::Nothing;
  }
}

// betweenRecords of every character, by byte value, for the scan over held
// characters.
constexpr std::array<Between, 256> kBetweenMeanings = [] {
  std::array<Between, 256> meanings{};
  for (std::size_t c = 0; c < meanings.size(); ++c) {
    meanings[c] = betweenRecords(static_cast<char>(c));
  }
  return meanings;
}();

// The first character the reader holds that is not passed over, read with
// those before it; with none, all held are read and passed over.
Between readHeldBetween(RecordReader& reader) {
  const std::string_view held = reader.held();
  for (std::size_t i = 0; i < held.size(); ++i) {
    const Between meaning = kBetweenMeanings[static_cast<unsigned char>(held[i])];
    if (meaning != Between::Nothing) {
      (void)reader.readHeld(i + 1);
      return meaning;
    }
  }
  (void)reader.readHeld(held.size());
  return Between::Nothing;
}

// Reads up to and including the next ':'; a '"' or '!' on the way ends the
// transfer instead. The characters the reader holds are looked through at
// once (one check point for them); others are read one at a time as they
// arrive.
std::optional<TransferOutcome> scanForRecord(ReceiveContext& context) {
  for (;;) {
    context.end.checkPoint();
    const Between meaning = context.reader.held().empty()
                                ? betweenRecords(context.reader.readChar())
                                : readHeldBetween(context.reader);
    switch (meaning) {
      [[likely]] case Between::RecordStart:
        return std::nullopt;
      case Between::TransferError:
        return TransferOutcome::TransferError;
      case Between::OrganizerStop:
        return TransferOutcome::OrganizerStop;
      case Between::Nothing:
        break;
    }
  }
}

std::optional<TransferOutcome> handleItemEnd(const RecordHeader& header,
                                             ReceiveContext& context, SerialPort& port) {
  context.reader.readChecksumPair();
  if (!context.reader.checksumOk()) return TransferOutcome::ChecksumError;
  const int attribute = hexValue(header.attribute);
  const bool marked =
      attribute >= wire::kMarkedAttributeFirst && attribute <= wire::kMarkedAttributeLast;
  const std::string_view acknowledge(&wire::kAcknowledge, 1);
  port.writeLine(acknowledge);
  context.listing.writeItemEnd(marked);
  if (context.listener) context.listener->itemEnded(marked);
  context.console.write(acknowledge);
  return std::nullopt;
}

TransferOutcome handleTransferEnd(ReceiveContext& context) {
  context.reader.readChecksumPair();
  return context.reader.checksumOk() ? TransferOutcome::Completed
                                     : TransferOutcome::ChecksumError;
}

std::optional<TransferOutcome> dispatch(const RecordHeader& header, ReceiveContext& context,
                                        SerialPort& port) {
  const std::optional<RecordType> type = recordTypeOf(header.type);
  if (!type) return TransferOutcome::RecordTypeError;
  switch (*type) {
    case RecordType::Mode:
      return outcomeOf(handleModeRecord(header, context));
    case RecordType::ItemEnd:
      return handleItemEnd(header, context, port);
    case RecordType::TransferEnd:
      return handleTransferEnd(context);
    case RecordType::Field:
      return outcomeOf(handleFieldRecord(header, context));
  }
  return TransferOutcome::RecordTypeError;  // not reached
}

}  // namespace

TransferOutcome receiveRecords(ReceiveContext& context, SerialPort& port) {
  RecordHeader header;
  for (;;) {
    // The scan's first check point is the pass's.
    if (std::optional<TransferOutcome> stop = scanForRecord(context)) return *stop;
    context.reader.readHeader(header);
    if (std::optional<TransferOutcome> outcome = dispatch(header, context, port)) {
      return *outcome;
    }
  }
}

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
  port_.open(SerialConfig::Backup);
  console_.writeLine(" ");
  console_.writeLine(texts::kBackupNameQuestion);
  const std::string name = readText(console_);
  showOutcome(receiveInto(name), name);

  const Answer answer = askAgain();
  if (answer == Answer::Done) console_.writeLine(texts::kEnd);
  port_.close();
  return answer;
}

TransferOutcome BackupTransfer::receiveInto(const std::string& name) {
  BackupFiles backupFiles(files_, end_, &placement_);
  backupFiles.create(name);
  ListingFile& listing = backupFiles.listing();
  console_.writeLine(texts::kReceiveReady);
  console_.writeLine(texts::kTransferStarting);
  listing.writeHeaderLine();

  port_.awaiting(Awaiting{Awaiting::What::StartCharacters});
  (void)port_.readChars(2);  // the organizer's start characters, not captured
  port_.awaiting(Awaiting{Awaiting::What::Organizer});
  port_.writeLine(std::string(1, wire::kDC1));
  console_.writeLine(texts::kReceivingBanner);
  console_.writeLine(texts::kStopKeyHint);

  RecordReader reader(port_, backupFiles.capture());
  ReceiveFlowControl flow(port_);
  flow.reset();
  ReceiveContext context{reader, flow, listing, console_, state_, end_};
  const TransferOutcome outcome = receiveRecords(context, port_);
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
