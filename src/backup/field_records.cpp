#include "backup/field_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "backup/receive_listener.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna {

namespace {

// The data tokens of one field, read through the record reader in runs of
// whole characters, for the field's rules to decode.
//
// When the reader holds every data token of the field already (a stored
// capture's buffer), they come as one run, after one check point. Otherwise
// each character comes as a run of its own as it arrives: a check point
// before it and the flow control polled after its first token, so that a
// live field is read as the organizer sends it and the listing holds every
// character read when the loop ends inside the field.
class FieldTokens {
 public:
  // The header just read announces `characters` characters of `tokensEach`
  // tokens (1 or 2), then the checksum token.
  FieldTokens(ReceiveContext& context, std::size_t characters, std::size_t tokensEach)
      : context_(context), tokensEach_(tokensEach), left_(characters) {}

  // The next run into `run`: the tokens of one or more whole characters as
  // received, two characters each; empty once the field's last character
  // was read. Valid until the next call. Continue, or how the loop ends
  // instead (a stop, the feed's end).
  [[nodiscard]] RecordResult nextRun(std::string_view& run) {
    run = {};
    if (!started_) {
      started_ = true;
      const std::size_t chars = 2 * tokensEach_ * left_;
      if (chars > 0 && chars <= context_.reader.held().size()) {
        if (RecordResult stop = context_.checkPoint(); !stop.goesOn()) return stop;
        run = context_.reader.takeHeld(chars);
        left_ = 0;
        return RecordResult::Continue;
      }
      context_.replier.expect(static_cast<int>(chars + 2));
    }
    if (left_ == 0) return RecordResult::Continue;
    --left_;
    if (RecordResult stop = context_.checkPoint(); !stop.goesOn()) return stop;
    const std::optional<Token> first = context_.reader.readPair();
    if (!first) return RecordResult::feedEnded();
    if (RecordResult polled = context_.replied(context_.replier.pollFlow()); !polled.goesOn()) {
      return polled;
    }
    waited_ = {first->first(), first->last()};
    if (tokensEach_ == 2) {
      const std::optional<Token> second = context_.reader.readPair();
      if (!second) return RecordResult::feedEnded();
      waited_[2] = second->first();
      waited_[3] = second->last();
    }
    run = {waited_.data(), 2 * tokensEach_};
    return RecordResult::Continue;
  }

 private:
  ReceiveContext& context_;
  const std::size_t tokensEach_;
  std::size_t left_;        // characters still to read
  bool started_ = false;
  std::array<char, 4> waited_{};  // the tokens of the character read last
};

// The data tokens of a field of `count`: one per character in a single-byte
// field, two per whole character in a double-byte one.
std::size_t dataTokens(int count, bool doubleByte) {
  if (count <= 0) return 0;
  return static_cast<std::size_t>(doubleByte ? count / 2 * 2 : count);
}

// One token per character, or two (doubleByte: count / 2 characters). Each
// run is told, and its values added, before the next is read. The line ends
// when there was data; for an odd count of double-byte tokens the last pass
// would be half a character, so the line stays open and the next text
// continues it.
RecordResult readField(int count, bool doubleByte, ReceiveContext& context) {
  ReceiveListener& listener = context.listener;
  const std::size_t tokensEach = doubleByte ? 2 : 1;
  FieldTokens tokens(context, dataTokens(count, doubleByte) / tokensEach, tokensEach);
  for (;;) {
    std::string_view run;
    if (RecordResult read = tokens.nextRun(run); !read.goesOn()) return read;
    if (run.empty()) break;
    std::int64_t sum = 0;
    for (std::size_t at = 0; at < run.size(); at += 2) sum += hexValue(Token(run[at], run[at + 1]));
    listener.fieldCharacters(run, doubleByte);
    if (RecordResult told = context.told(); !told.goesOn()) return told;
    context.reader.addToChecksum(sum);
  }
  const bool lineEnds = count > 0 && (!doubleByte || count % 2 == 0);
  if (!lineEnds) return RecordResult::Continue;
  listener.fieldLineEnded();
  return context.told();
}

}  // namespace

std::optional<FieldKind> fieldKindOf(int attribute) {
  const auto within = [attribute](int first, int last) { return attribute >= first && attribute <= last; };
  if (within(wire::kKanjiAttributeFirst, wire::kKanjiAttributeLast)) return FieldKind::Kanji;
  if (within(wire::kReadingAttributeFirst, wire::kReadingAttributeLast)) return FieldKind::Reading;
  if (within(wire::kSingleByteAttributeFirst, wire::kSingleByteAttributeLast)) return FieldKind::SingleByte;
  return std::nullopt;
}

int firstAttributeOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return wire::kKanjiAttributeFirst;
    case FieldKind::Reading: return wire::kReadingAttributeFirst;
    case FieldKind::SingleByte: return wire::kSingleByteAttributeFirst;
  }
  return wire::kKanjiAttributeFirst;
}

RecordResult handleFieldRecord(const RecordHeader& header, ReceiveContext& context) {
  const std::optional<FieldKind> kind = fieldKindOf(hexValue(header.attribute));
  if (!kind) return RecordResult::DataSelectionError;
  // Nothing inside a field switches the mode.
  const bool doubleByte = *kind == FieldKind::Kanji;
  context.listener.fieldStarted(*kind, doubleByte || !context.state.userCharMode);
  if (RecordResult told = context.told(); !told.goesOn()) return told;
  if (RecordResult read = readField(header.count, doubleByte, context); !read.goesOn()) {
    return read;
  }
  if (!context.reader.readChecksumPair()) return RecordResult::feedEnded();
  const bool ok = context.reader.checksumOk();
  context.listener.fieldEnded(ok);
  if (RecordResult told = context.told(); !told.goesOn()) return told;
  return ok ? RecordResult::Continue : RecordResult::ChecksumError;
}

}  // namespace velna
