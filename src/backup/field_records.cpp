#include "backup/field_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/text/texts.h"
#include "backup/char_converter.h"
#include "backup/receive_listener.h"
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
// character read when the program ends inside the field.
class FieldTokens {
 public:
  // The header just read announces `characters` characters of `tokensEach`
  // tokens (1 or 2), then the checksum token.
  FieldTokens(ReceiveContext& context, std::size_t characters, std::size_t tokensEach)
      : context_(context), tokensEach_(tokensEach), left_(characters) {
    const std::size_t chars = 2 * tokensEach * characters;
    if (chars > 0 && chars <= context.reader.held().size()) {
      context.end.checkPoint();
      held_ = context.reader.readHeld(chars);
      left_ = 0;
    } else {
      context.reader.expect(static_cast<int>(chars + 2));
    }
  }

  // The next run: the tokens of one or more whole characters as received,
  // two characters each; empty once the field's last character was read.
  // Valid until the next call.
  [[nodiscard]] std::string_view nextRun() {
    if (!held_.empty()) return std::exchange(held_, {});
    if (left_ == 0) return {};
    --left_;
    context_.end.checkPoint();
    const Token first = context_.reader.readPair();
    context_.flow.poll();
    waited_ = {first.first(), first.last()};
    if (tokensEach_ == 2) {
      const Token second = context_.reader.readPair();
      waited_[2] = second.first();
      waited_[3] = second.last();
    }
    return {waited_.data(), 2 * tokensEach_};
  }

 private:
  ReceiveContext& context_;
  const std::size_t tokensEach_;
  std::size_t left_;        // characters still to read one at a time
  std::string_view held_;   // the whole field, when the reader held it
  std::array<char, 4> waited_{};  // the tokens of the character read last
};

// The data tokens of a field of `count`: one per character in a single-byte
// field, two per whole character in a double-byte one.
std::size_t dataTokens(int count, bool doubleByte) {
  if (count <= 0) return 0;
  return static_cast<std::size_t>(doubleByte ? count / 2 * 2 : count);
}

// One token per character; the characters are left out while userCharMode
// is on, the line end is not.
void readSingleByteField(int count, ReceiveContext& context) {
  // Nothing inside a field switches the mode.
  const bool writeCharacters = !context.state.userCharMode;
  ReceiveListener* const listener = context.listener;
  ListingFile& listing = context.listing;
  FieldTokens tokens(context, dataTokens(count, false), 1);
  for (std::string_view run = tokens.nextRun(); !run.empty(); run = tokens.nextRun()) {
    std::int64_t sum = 0;
    for (std::size_t at = 0; at < run.size(); at += 2) {
      const Token token(run[at], run[at + 1]);
      const int code = hexValue(token);
      sum += code;
      if (listener) listener->fieldCharacter({}, token);
      if (writeCharacters) listing.writeText(CharConverter::convertTokenValue(code));
    }
    context.reader.addToChecksum(sum);
  }
  if (count > 0) listing.endLine();
}

// Two tokens per character, count / 2 characters. The line ends only when
// count is even: for an odd count the last pass would be half a character,
// so the line stays open and the next text continues it.
void readDoubleByteField(int count, ReceiveContext& context) {
  ReceiveListener* const listener = context.listener;
  ListingFile& listing = context.listing;
  FieldTokens tokens(context, dataTokens(count, true) / 2, 2);
  for (std::string_view run = tokens.nextRun(); !run.empty(); run = tokens.nextRun()) {
    std::int64_t sum = 0;
    for (std::size_t at = 0; at < run.size(); at += 4) {
      const Token high(run[at], run[at + 1]);
      const Token low(run[at + 2], run[at + 3]);
      const int highValue = hexValue(high);
      const int lowValue = hexValue(low);
      sum += highValue + lowValue;
      if (listener) listener->fieldCharacter(high, low);
      listing.writeText(CharConverter::convertPair(high, highValue, low, lowValue));
    }
    context.reader.addToChecksum(sum);
  }
  if (count > 0 && count % 2 == 0) listing.endLine();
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
  if (context.listener) context.listener->fieldStarted(*kind);

  switch (*kind) {
    case FieldKind::Kanji:
      readDoubleByteField(header.count, context);
      break;
    case FieldKind::Reading:
      context.listing.writeText(texts::kReadingPrefix);
      readSingleByteField(header.count, context);
      break;
    case FieldKind::SingleByte:
      readSingleByteField(header.count, context);
      break;
  }
  context.reader.readChecksumPair();
  const bool ok = context.reader.checksumOk();
  if (context.listener) context.listener->fieldEnded(ok);
  return ok ? RecordResult::Continue : RecordResult::ChecksumError;
}

}  // namespace velna
