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
  // The run read last was the field's last.
  [[nodiscard]] bool done() const { return left_ == 0; }

 private:
  ReceiveContext& context_;
  const std::size_t tokensEach_;
  std::size_t left_;        // characters still to read
  bool started_ = false;
  std::array<char, 4> waited_{};  // the tokens of the character read last
};

// A count token's value is at most FF.
constexpr std::size_t kMaxTokens = 0xFF;

// The data tokens of a field of `count`: one per character in a single-byte
// field, two per whole character in a double-byte one.
std::size_t dataTokens(int count, bool doubleByte) {
  if (count <= 0) return 0;
  return static_cast<std::size_t>(doubleByte ? count / 2 * 2 : count);
}

// The values of `run`'s tokens into `values`; returns their sum, at most FF
// values of at most FF.
int valuesOf(std::string_view run, std::array<std::int16_t, kMaxTokens>& values) {
  int sum = 0;
  std::int16_t* value = values.data();
  for (const char* token = run.data(); token != run.data() + run.size(); token += 2) {
    *value = static_cast<std::int16_t>(hexValue(Token(token[0], token[1])));
    sum += *value++;
  }
  return sum;
}

// The line of a field of `count` ends after its last character: for an odd
// count of double-byte tokens the last pass would be half a character, so
// the line stays open and the next text continues it.
bool endsLine(int count, bool doubleByte) { return !doubleByte || count % 2 == 0; }

// One token per character, or two (doubleByte: count / 2 characters). Each
// run is told, and its values added, before the next is read.
RecordResult readField(int count, bool doubleByte, ReceiveContext& context) {
  ReceiveListener& listener = context.listener;
  const std::size_t tokensEach = doubleByte ? 2 : 1;
  FieldTokens tokens(context, dataTokens(count, doubleByte) / tokensEach, tokensEach);
  std::array<std::int16_t, kMaxTokens> values;
  const bool lineEnds = endsLine(count, doubleByte);
  for (;;) {
    std::string_view run;
    if (RecordResult read = tokens.nextRun(run); !read.goesOn()) return read;
    if (run.empty()) break;
    const int sum = valuesOf(run, values);
    listener.fieldCharacters(FieldRun{run, values.data(), doubleByte, lineEnds && tokens.done()});
    if (RecordResult told = context.told(); !told.goesOn()) return told;
    context.reader.addToChecksum(sum);
    if (tokens.done()) break;
  }
  return RecordResult::Continue;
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

namespace {

// A field whose `dataChars` of data and checksum the reader holds, read and
// told at once, after one check point when it has data.
RecordResult readWholeField(FieldKind kind, bool listed, int count, std::size_t dataChars,
                            ReceiveContext& context) {
  if (dataChars > 0) {
    if (RecordResult stop = context.checkPoint(); !stop.goesOn()) return stop;
  }
  const std::string_view run = context.reader.takeHeld(dataChars);
  std::array<std::int16_t, kMaxTokens> values;
  context.reader.addToChecksum(valuesOf(run, values));
  if (!context.reader.readChecksumPair()) return RecordResult::feedEnded();
  const bool ok = context.reader.checksumOk();
  const bool doubleByte = kind == FieldKind::Kanji;
  const bool lineEnds = dataChars > 0 && endsLine(count, doubleByte);
  context.listener.fieldRead({kind, listed, FieldRun{run, values.data(), doubleByte, lineEnds}, ok});
  if (RecordResult told = context.told(); !told.goesOn()) return told;
  return ok ? RecordResult::Continue : RecordResult::ChecksumError;
}

}  // namespace

RecordResult handleFieldRecord(const RecordHeader& header, ReceiveContext& context) {
  const std::optional<FieldKind> kind = fieldKindOf(hexValue(header.attribute));
  if (!kind) return RecordResult::DataSelectionError;
  // Nothing inside a field switches the mode.
  const bool doubleByte = *kind == FieldKind::Kanji;
  const bool listed = doubleByte || !context.state.userCharMode;
  const std::size_t dataChars = 2 * dataTokens(header.count, doubleByte);
  if (dataChars + 2 <= context.reader.held().size()) {
    return readWholeField(*kind, listed, header.count, dataChars, context);
  }
  context.listener.fieldStarted(*kind, listed);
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
