#include "backup/receive_loop.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "backup/character_feed.h"
#include "backup/field_records.h"
#include "backup/listing_file.h"
#include "backup/mode_records.h"
#include "backup/receive_listener.h"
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
                                             ReceiveContext& context) {
  context.reader.readChecksumPair();
  if (!context.reader.checksumOk()) return TransferOutcome::ChecksumError;
  const int attribute = hexValue(header.attribute);
  const bool marked =
      attribute >= wire::kMarkedAttributeFirst && attribute <= wire::kMarkedAttributeLast;
  const std::string_view acknowledge(&wire::kAcknowledge, 1);
  context.reader.answer(acknowledge);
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

std::optional<TransferOutcome> dispatch(const RecordHeader& header, ReceiveContext& context) {
  const std::optional<RecordType> type = recordTypeOf(header.type);
  if (!type) return TransferOutcome::RecordTypeError;
  switch (*type) {
    case RecordType::Mode:
      return outcomeOf(handleModeRecord(header, context));
    case RecordType::ItemEnd:
      return handleItemEnd(header, context);
    case RecordType::TransferEnd:
      return handleTransferEnd(context);
    case RecordType::Field:
      return outcomeOf(handleFieldRecord(header, context));
  }
  return TransferOutcome::RecordTypeError;  // not reached
}

}  // namespace

ReceiveEnd receiveRecords(ReceiveContext& context) {
  RecordHeader header;
  bool insideRecord = false;
  try {
    for (;;) {
      insideRecord = false;
      // The scan's first check point is the pass's.
      if (std::optional<TransferOutcome> stop = scanForRecord(context)) return {*stop};
      insideRecord = true;
      context.reader.readHeader(header);
      if (std::optional<TransferOutcome> outcome = dispatch(header, context)) return {*outcome};
    }
  } catch (const FeedEnded&) {
    // The handlers have nothing to finish: a live backup would wait here.
    return {std::nullopt, insideRecord};
  }
}


}  // namespace velna
