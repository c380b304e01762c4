#include "backup/field_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/text/texts.h"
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

// Where a field's data tokens come from and where its text goes. Either way
// the same tokens are read in the same order and the listing gets the same
// bytes.
//
// A live field: one token at a time from the reader, which waits for each,
// with a check point before every character and the flow control polled
// after its first token; each character written to the listing as it is
// read, so that the listing holds all read when the program ends inside the
// field.
class WaitedTokens {
 public:
  // The field's `count` data tokens and its checksum token are sure to come.
  WaitedTokens(ReceiveContext& context, std::size_t count) : context_(context) {
    context.reader.expect(static_cast<int>(2 * count + 2));
  }
  [[nodiscard]] Token first() {
    context_.end.checkPoint();
    const Token token = context_.reader.readPair();
    context_.flow.poll();
    return token;
  }
  [[nodiscard]] Token next() { return context_.reader.readPair(); }
  void add(int value) { context_.reader.addToChecksum(value); }
  void put(const ShiftJisChar& character) { context_.listing.writeText(character); }
  void put(char lead, char trail) { put(ShiftJisChar(lead, trail)); }
  void endLine() { context_.listing.endLine(); }
  void finish() {}
  // Waited tokens come one at a time.
  [[nodiscard]] bool takeSingles(int, bool) { return false; }
  [[nodiscard]] bool takePairs(int) { return false; }

 private:
  ReceiveContext& context_;
};

// The room the converted text of a field of `tokens` needs: at most four
// bytes per token, and room for the last four places.
constexpr std::size_t fieldTextSize(std::size_t tokens) { return 4 * tokens + 4; }

// Where the next character of a gathered field text goes: put() stores it
// and moves on. The room must hold what is put (fieldTextSize).
// Bytes as char8_t: a store of one cannot change any other object, so the
// writer's places stay in registers across it.
struct TextCursor {
  void put(const ShiftJisChar& character) {
    // All four places at once; only size() of them count.
    std::memcpy(end, character.places().data(), character.places().size());
    end += character.size();
  }
  void put(char lead, char trail) {
    end[0] = static_cast<char8_t>(lead);
    end[1] = static_cast<char8_t>(trail);
    end += 2;
  }
  char8_t* end;
};

// A field whose tokens the reader holds already (taken from the source
// before, so nothing waits on them): read at once with one check point
// before them and nothing to poll, the values summed and the text gathered
// straight into the listing's buffer, both handed on when the field is done.
class HeldTokens {
 public:
  // REQUIRES: the reader holds `count` tokens, and `room` is the listing's
  // room for their text (ListingFile::roomFor of fieldTextSize(count)).
  HeldTokens(ReceiveContext& context, std::size_t count, char8_t* room)
      : context_(context), next_(context.reader.readHeld(2 * count).data()), text_{room} {
    context.end.checkPoint();
  }
  [[nodiscard]] Token first() { return next(); }
  [[nodiscard]] Token next() {
    const Token token(next_[0], next_[1]);
    next_ += 2;
    return token;
  }
  void add(int value) { sum_ += value; }
  void put(const ShiftJisChar& character) { text_.put(character); }
  void put(char lead, char trail) { text_.put(lead, trail); }
  void endLine() { context_.listing.endLine(); }
  // The tokens of a whole single-byte field (`count` of them; characters
  // written or not) and of a whole double-byte field (count / 2 pairs), with
  // nothing to tell a listener: read, summed and converted in one loop whose
  // places stay in registers. True: all taken.
  [[nodiscard]] bool takeSingles(int count, bool writeCharacters) {
    // A loop for either choice, so that neither asks it at every token.
    if (writeCharacters) {
      takeSinglesWriting<true>(count);
    } else {
      takeSinglesWriting<false>(count);
    }
    return true;
  }
  [[nodiscard]] bool takePairs(int count) {
    TextCursor text = text_;
    const char* next = next_;
    const char* const end = next + 4 * (count / 2);
    std::int64_t sum = 0;
    for (; next != end; next += 4) {
      const Token high(next[0], next[1]);
      const Token low(next[2], next[3]);
      const int highValue = hexValue(high);
      const int lowValue = hexValue(low);
      sum += highValue;
      sum += lowValue;
      CharConverter::convertPairInto(high, highValue, low, lowValue, text);
    }
    next_ = next;
    text_ = text;
    sum_ += sum;
    return true;
  }
  // Hands on the sum and the text; call before anything else is written.
  void finish() {
    context_.reader.addToChecksum(sum_);
    context_.listing.writeStored(text_.end);
  }

 private:
  template <bool kWriteCharacters>
  void takeSinglesWriting(int count) {
    const char* next = next_;
    const char* const end = next + 2 * count;
    TextCursor text = text_;
    std::int64_t sum = 0;
    for (; next != end; next += 2) {
      const int code = hexValue(Token(next[0], next[1]));
      sum += code;
      if (kWriteCharacters) text.put(CharConverter::convertTokenValue(code));
    }
    next_ = next;
    text_ = text;
    sum_ += sum;
  }

  ReceiveContext& context_;
  const char* next_;
  std::int64_t sum_ = 0;
  TextCursor text_;
};

// One token per character; the characters are left out while userCharMode
// is on, the line end is not.
template <class Tokens>
void readSingleByteField(int count, ReceiveContext& context, Tokens& tokens) {
  // Nothing inside a field switches the mode.
  const bool writeCharacters = !context.state.userCharMode;
  ReceiveListener* const listener = context.listener;
  const bool taken = listener == nullptr && tokens.takeSingles(count, writeCharacters);
  for (int i = 1; !taken && i <= count; ++i) {
    const Token token = tokens.first();
    const int code = hexValue(token);
    tokens.add(code);
    if (listener) listener->fieldCharacter({}, token);
    if (writeCharacters) tokens.put(CharConverter::convertSingle(code));
  }
  tokens.finish();
  if (count > 0) tokens.endLine();
}

// Two tokens per character, count / 2 characters. The line ends only when
// count is even: for an odd count the last pass would be half a character,
// so the line stays open and the next text continues it.
template <class Tokens>
void readDoubleByteField(int count, ReceiveContext& context, Tokens& tokens) {
  ReceiveListener* const listener = context.listener;
  const bool taken = listener == nullptr && tokens.takePairs(count);
  for (int i = 1; !taken && 2 * i <= count; ++i) {
    const Token high = tokens.first();
    const int highValue = hexValue(high);
    tokens.add(highValue);
    const Token low = tokens.next();
    const int lowValue = hexValue(low);
    tokens.add(lowValue);
    if (listener) listener->fieldCharacter(high, low);
    CharConverter::convertPairInto(high, highValue, low, lowValue, tokens);
  }
  tokens.finish();
  if (count > 0 && count % 2 == 0) tokens.endLine();
}

// The data tokens of a field of `count`: one per character in a single-byte
// field, two per whole character in a double-byte one.
std::size_t dataTokens(int count, bool doubleByte) {
  if (count <= 0) return 0;
  return static_cast<std::size_t>(doubleByte ? count / 2 * 2 : count);
}

// The listing's room for the text of a field of `tokens` data tokens when
// they are read at once: the reader holds them all and the listing has room
// for their text. None when they are read one at a time as they arrive.
char8_t* roomToReadAtOnce(std::size_t tokens, const ReceiveContext& context) {
  if (tokens == 0 || 2 * tokens > context.reader.held().size()) return nullptr;
  return context.listing.roomFor(fieldTextSize(tokens));
}

// Reads a field of `tokens` data tokens with `read`, given the tokens at once
// where they can be (roomToReadAtOnce), else as they arrive.
template <class Read>
void readField(std::size_t tokens, ReceiveContext& context, Read read) {
  if (char8_t* const room = roomToReadAtOnce(tokens, context)) {
    HeldTokens held(context, tokens, room);
    read(held);
  } else {
    WaitedTokens waited(context, tokens);
    read(waited);
  }
}

void readSingleByteField(int count, ReceiveContext& context) {
  readField(dataTokens(count, false), context,
            [&](auto& tokens) { readSingleByteField(count, context, tokens); });
}

void readDoubleByteField(int count, ReceiveContext& context) {
  readField(dataTokens(count, true), context,
            [&](auto& tokens) { readDoubleByteField(count, context, tokens); });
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
