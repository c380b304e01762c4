#include "backup/receive_loop.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "backup/character_feed.h"
#include "backup/field_records.h"
#include "backup/mode_records.h"
#include "backup/receive_listener.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna {

namespace {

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
Between takeHeldBetween(RecordReader& reader) {
  const std::string_view held = reader.held();
  for (std::size_t i = 0; i < held.size(); ++i) {
    const Between meaning = kBetweenMeanings[static_cast<unsigned char>(held[i])];
    if (meaning != Between::Nothing) {
      (void)reader.takeHeld(i + 1);
      return meaning;
    }
  }
  (void)reader.takeHeld(held.size());
  return Between::Nothing;
}

// Reads up to and including the next ':' (Continue); a '"' or '!' on the way
// ends the transfer instead. The characters the reader holds are looked
// through at once (one check point for them); others are read one at a time
// as they arrive.
RecordResult scanForRecord(ReceiveContext& context) {
  for (;;) {
    if (RecordResult stop = context.checkPoint(); !stop.goesOn()) return stop;
    Between meaning = Between::Nothing;
    if (context.reader.held().empty()) {
      const std::optional<char> c = context.reader.readChar();
      if (!c) return RecordResult::feedEnded();
      meaning = betweenRecords(*c);
    } else {
      meaning = takeHeldBetween(context.reader);
    }
    switch (meaning) {
      [[likely]] case Between::RecordStart:
        return RecordResult::Continue;
      case Between::TransferError:
        return RecordResult::ending(TransferOutcome::TransferError);
      case Between::OrganizerStop:
        return RecordResult::ending(TransferOutcome::OrganizerStop);
      case Between::Nothing:
        break;
    }
  }
}

RecordResult readHeader(RecordHeader& header, ReceiveContext& context) {
  if (context.reader.held().size() < RecordReader::kHeaderChars) {
    context.replier.expect(static_cast<int>(RecordReader::kHeaderChars));
  }
  return context.reader.readHeader(header) ? RecordResult::Continue : RecordResult::feedEnded();
}

RecordResult handleItemEnd(const RecordHeader& header, ReceiveContext& context) {
  if (!context.reader.readChecksumPair()) return RecordResult::feedEnded();
  if (!context.reader.checksumOk()) return RecordResult::ChecksumError;
  const bool marked = wire::isMarkedAttribute(hexValue(header.attribute));
  if (RecordResult replied = context.replied(
          context.replier.answer(std::string_view(&wire::kAcknowledge, 1)));
      !replied.goesOn()) {
    return replied;
  }
  context.listener.itemEnded(marked);
  return context.told();
}

RecordResult handleTransferEnd(ReceiveContext& context) {
  if (!context.reader.readChecksumPair()) return RecordResult::feedEnded();
  return context.reader.checksumOk() ? RecordResult::Completed : RecordResult::ChecksumError;
}

RecordResult dispatch(const RecordHeader& header, ReceiveContext& context) {
  const std::optional<RecordType> type = recordTypeOf(header.type);
  if (!type) return RecordResult::ending(TransferOutcome::RecordTypeError);
  switch (*type) {
    case RecordType::Mode:
      return handleModeRecord(header, context);
    case RecordType::ItemEnd:
      return handleItemEnd(header, context);
    case RecordType::TransferEnd:
      return handleTransferEnd(context);
    case RecordType::Field:
      break;
  }
  return handleFieldRecord(header, context);
}

// The loop's end for a result that is not Continue (REQUIRES: !goesOn()):
// the feed's failure, or a listener's, comes with it as a value.
ReceiveEnd endOf(RecordResult result, bool insideRecord, const ReceiveContext& context) {
  ReceiveEnd end;
  switch (result.kind()) {
    case RecordResult::Kind::Continue:
    case RecordResult::Kind::Outcome:
      end.outcome = result.outcome();
      break;
    case RecordResult::Kind::Stopped:
      end.kind = ReceiveEnd::Kind::Stopped;
      break;
    case RecordResult::Kind::ListenerFailed:
      end.kind = ReceiveEnd::Kind::Failed;
      end.failure = *context.listener.failure();
      break;
    case RecordResult::Kind::ReplyFailed:
      end.kind = ReceiveEnd::Kind::Failed;
      end.failure = *context.replyFailure;
      break;
    case RecordResult::Kind::FeedEnded:
      end.kind = ReceiveEnd::Kind::FeedEnded;
      end.insideRecord = insideRecord;
      if (const CharacterFeed::Refill& ending = context.reader.feedEnding();
          ending.kind == CharacterFeed::Refill::Kind::Failed) {
        end.kind = ReceiveEnd::Kind::Failed;
        end.failure = ending.failure;
      }
      break;
  }
  return end;
}

}  // namespace

ReceiveEnd receiveRecords(ReceiveContext& context) {
  RecordHeader header;
  for (;;) {
    // The scan's first check point is the pass's.
    if (RecordResult scanned = scanForRecord(context); !scanned.goesOn()) {
      return endOf(scanned, false, context);
    }
    RecordResult result = readHeader(header, context);
    if (result.goesOn()) result = dispatch(header, context);
    if (!result.goesOn()) return endOf(result, true, context);
  }
}

}  // namespace velna
