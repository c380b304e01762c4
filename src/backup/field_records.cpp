#include "backup/field_records.h"

#include <optional>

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

// One token per character; the characters are left out while userCharMode
// is on, the line end is not.
void readSingleByteField(int count, ReceiveContext& context) {
  // Nothing inside a field switches the mode.
  const bool writeCharacters = !context.state.userCharMode;
  RecordReader& reader = context.reader;
  ListingFile& listing = context.listing;
  for (int i = 1; i <= count; ++i) {
    context.end.checkPoint();
    const Token token = reader.readPair();
    context.flow.poll();
    const int code = hexValue(token);
    reader.addToChecksum(code);
    if (context.listener) context.listener->fieldCharacter({}, token);
    if (writeCharacters) listing.writeText(CharConverter::convertSingle(code));
    if (i == count) listing.endLine();
  }
}

// Two tokens per character, count / 2 characters. The line ends only when
// count is even: for an odd count the last pass would be half a character,
// so the line stays open and the next text continues it.
void readDoubleByteField(int count, ReceiveContext& context) {
  RecordReader& reader = context.reader;
  ListingFile& listing = context.listing;
  for (int i = 1; 2 * i <= count; ++i) {
    context.end.checkPoint();
    const Token high = reader.readPair();
    context.flow.poll();
    reader.addToChecksum(hexValue(high));
    const Token low = reader.readPair();
    reader.addToChecksum(hexValue(low));
    if (context.listener) context.listener->fieldCharacter(high, low);
    listing.writeText(CharConverter::convertPair(high, low));
    if (2 * i == count) listing.endLine();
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
