#include "backup/field_records.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "shell/texts.h"
#include "backup/char_converter.h"
#include "backup/receive_listener.h"

namespace velna {

namespace {

// The attribute ranges of the three field kinds.
constexpr int kKanjiFirst = 0x00;
constexpr int kKanjiLast = 0x1F;
constexpr int kReadingFirst = 0x80;
constexpr int kReadingLast = 0x9F;
constexpr int kSingleByteFirst = 0xC0;
constexpr int kSingleByteLast = 0xFF;

// Where a field's data tokens come from. Both give the same tokens in the
// same order; the listing is written the same from either.
//
// One token at a time from the reader, which waits for each: a check point
// before every character, the flow control polled after its first token.
class WaitedTokens {
 public:
  explicit WaitedTokens(ReceiveContext& context) : context_(context) {}
  [[nodiscard]] Token first() {
    context_.end.checkPoint();
    const Token token = context_.reader.readPair();
    context_.flow.poll();
    return token;
  }
  [[nodiscard]] Token next() { return context_.reader.readPair(); }
  void add(int value) { context_.reader.addToChecksum(value); }

 private:
  ReceiveContext& context_;
};

// The whole field at once from the characters the reader holds, which were
// taken from the source before and so keep nothing waiting: one check point
// before them and nothing to poll.
class HeldTokens {
 public:
  // REQUIRES: the reader holds the characters of `count` tokens.
  HeldTokens(ReceiveContext& context, std::size_t count)
      : reader_(context.reader), next_(reader_.readHeldPairs(count).data()) {
    context.end.checkPoint();
  }
  [[nodiscard]] Token first() { return next(); }
  [[nodiscard]] Token next() {
    const Token token(std::string_view(next_, 2));
    next_ += 2;
    return token;
  }
  void add(int value) { reader_.addToChecksum(value); }

 private:
  RecordReader& reader_;
  const char* next_;
};

// One token per character; the characters are left out while userCharMode
// is on, the line end is not.
template <class Tokens>
void readSingleByteField(int count, ReceiveContext& context, Tokens&& tokens) {
  // Nothing inside a field switches the mode.
  const bool writeCharacters = !context.state.userCharMode;
  ListingFile& listing = context.listing;
  ReceiveListener* const listener = context.listener;
  for (int i = 1; i <= count; ++i) {
    const Token token = tokens.first();
    const int code = hexValue(token);
    tokens.add(code);
    if (listener) listener->fieldCharacter({}, token);
    if (writeCharacters) listing.writeText(CharConverter::convertSingle(code));
  }
  if (count > 0) listing.endLine();
}

// Two tokens per character, count / 2 characters. The line ends only when
// count is even: for an odd count the last pass would be half a character,
// so the line stays open and the next text continues it.
template <class Tokens>
void readDoubleByteField(int count, ReceiveContext& context, Tokens&& tokens) {
  ListingFile& listing = context.listing;
  ReceiveListener* const listener = context.listener;
  for (int i = 1; 2 * i <= count; ++i) {
    const Token high = tokens.first();
    const int highValue = hexValue(high);
    tokens.add(highValue);
    const Token low = tokens.next();
    const int lowValue = hexValue(low);
    tokens.add(lowValue);
    if (listener) listener->fieldCharacter(high, low);
    listing.writeText(CharConverter::convertPair(high, highValue, low, lowValue));
  }
  if (count > 0 && count % 2 == 0) listing.endLine();
}

// The data tokens of a field of `count`: one per character in a single-byte
// field, two per whole character in a double-byte one.
std::size_t dataTokens(int count, bool doubleByte) {
  if (count <= 0) return 0;
  return static_cast<std::size_t>(doubleByte ? count / 2 * 2 : count);
}

// The field's data tokens are read all at once when the reader holds them
// already, else one at a time as they arrive.
bool holdsAll(std::size_t tokens, const ReceiveContext& context) {
  return tokens > 0 && 2 * tokens <= context.reader.heldCount();
}

void readSingleByteField(int count, ReceiveContext& context) {
  const std::size_t tokens = dataTokens(count, false);
  if (holdsAll(tokens, context)) {
    readSingleByteField(count, context, HeldTokens(context, tokens));
  } else {
    readSingleByteField(count, context, WaitedTokens(context));
  }
}

void readDoubleByteField(int count, ReceiveContext& context) {
  const std::size_t tokens = dataTokens(count, true);
  if (holdsAll(tokens, context)) {
    readDoubleByteField(count, context, HeldTokens(context, tokens));
  } else {
    readDoubleByteField(count, context, WaitedTokens(context));
  }
}

}  // namespace

std::optional<FieldKind> fieldKindOf(int attribute) {
  if (attribute >= kKanjiFirst && attribute <= kKanjiLast) return FieldKind::Kanji;
  if (attribute >= kReadingFirst && attribute <= kReadingLast) return FieldKind::Reading;
  if (attribute >= kSingleByteFirst && attribute <= kSingleByteLast) return FieldKind::SingleByte;
  return std::nullopt;
}

int firstAttributeOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return kKanjiFirst;
    case FieldKind::Reading: return kReadingFirst;
    case FieldKind::SingleByte: return kSingleByteFirst;
  }
  return kKanjiFirst;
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
