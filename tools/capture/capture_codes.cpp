/*
 * Turns the text form of a capture's fields, modes and byte strings into organizer codes, and
 * builds or reads the hexadecimal records that carry them. A field's text is first gathered in
 * pieces by appendFieldText, then FieldEncoder::encode checks and converts it one character at a
 * time, and fieldRecord wraps the resulting data. An explicit code for a character takes
 * precedence over a lookup of the character itself. Expected refusals come back as values with
 * their wording, so a caller must look at them before it builds a record.
 */
#include "capture/capture_codes.h"

#include <algorithm>
#include <array>

#include "backup/mode_records.h"
#include "base/text/shown_text.h"
#include "capture/export_json.h"
#include "backup/mode_table.h"
#include "common/record_text.h"
#include "common/text_fitting.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna::tools {

namespace {

// Text from the document in a refusal.
std::string quote(std::string_view text) { return "\"" + shownText(text) + "\""; }

// The value of exactly `digits` hexadecimal digits (at most four); none for
// any other text.
std::optional<int> hexCode(std::string_view text, std::size_t digits) {
  // The length check also bounds the value: four digits reach at most FFFF, so the sum below
  // cannot overflow.
  if (text.size() != digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// The characters whose codes are kept, by a hash of the code point: more
// than JIS X 0208 has, so that a text of them seldom looks one up twice.
constexpr int kKeptBits = 15;

}  // namespace

// Searches by asking jsonKindName for each kind's name, so reading and writing share one set of
// names; a new kind must be added to this list to be found.
std::optional<FieldKind> fieldKindNamed(std::string_view name) {
  for (const FieldKind kind : {FieldKind::Kanji, FieldKind::Reading, FieldKind::SingleByte}) {
    if (jsonKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

// Reading and writing share the buffer: `to` never passes `from`, because two bytes read give one
// written. A lead byte with nothing after it is refused as well.
bool toBytes(std::string& text) {
  // ASCII stays where it is; U+0080 to U+00FF are C2 or C3 and one byte
  // more in UTF-8, and give one byte.
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size();) {
    const auto lead = static_cast<unsigned char>(text[from]);
    if (lead < 0x80) {
      text[to++] = text[from++];
      continue;
    }
    if ((lead != 0xC2 && lead != 0xC3) || from + 1 == text.size()) return false;
    const auto next = static_cast<unsigned char>(text[from + 1]);
    // The lead's low two bits become the top two of the result: C3 A9 gives (3 << 6) | 29 hex,
    // which is E9.
    text[to++] = static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
    from += 2;
  }
  text.resize(to);
  return true;
}

void appendFieldText(FieldText& text, std::string_view piece) {
  std::size_t at = 0;
  // Stops once 256 characters are kept, over all calls for the same text. The step of at least one
  // byte guarantees progress where utf8Length gives 0.
  while (at < piece.size() && text.characters <= kMaxFieldBytes) {
    at += std::max<std::size_t>(utf8Length(piece.substr(at)), 1);
    ++text.characters;
  }
  text.kept.append(piece.substr(0, at));
  // Past those kept, the characters are counted: every byte that starts one.
  for (const char c : piece.substr(at)) text.characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

FieldEncoder::FieldEncoder() : kept_(std::size_t{1} << kKeptBits) {}

// Without `codes`, every character is looked up. On a refusal `data` still holds what was encoded
// before the refused character, so it is usable only when none is returned.
std::optional<FieldRefusal> FieldEncoder::encode(FieldKind kind, const FieldText& text,
                                                 const FieldCodes* codes, std::vector<int>& data) {
  data.clear();
  std::string_view rest = text.kept;
  std::size_t index = 0;
  for (; !rest.empty(); ++index) {
    const std::size_t length = std::max<std::size_t>(utf8Length(rest), 1);
    const std::string_view character = rest.substr(0, length);
    rest.remove_prefix(length);
    // Must come before the entry is read, since `index` would otherwise run past the end of the
    // codes.
    if (codes && index >= codes->size()) {
      return FieldRefusal{"the field has more characters than codes", {}};
    }
    bool aboutCode = false;
    const std::optional<std::string>& given = codes ? (*codes)[index] : std::nullopt;
    if (std::optional<std::string> reason = encodeCharacter(kind, character, given, data, aboutCode)) {
      const std::optional<std::size_t> code = aboutCode ? std::optional<std::size_t>(index) : std::nullopt;
      return FieldRefusal{std::move(*reason), code};
    }
  }
  if (codes && index != codes->size()) {
    return FieldRefusal{"the field has more codes than characters", {}};
  }
  // The characters past those kept give a byte each, a pair two.
  const std::size_t perCharacter = kind == FieldKind::Kanji ? 2 : 1;
  // Computes the full size although only the start was encoded, so the refusal tells the real
  // need: 300 single-byte characters give 256 + 44 = 300 bytes. In a double-byte field 127
  // characters fit (254 bytes) and 128 do not (256).
  const std::size_t needed = data.size() + (text.characters - index) * perCharacter;
  if (needed > kMaxFieldBytes) {
    return FieldRefusal{"the field needs " + std::to_string(needed) + " bytes, at most " +
                            std::to_string(kMaxFieldBytes) + " fit in a record",
                        {}};
  }
  return std::nullopt;
}

// The code of one character given by its "codes" entry, or by the text.
std::optional<std::string> FieldEncoder::encodeCharacter(FieldKind kind, std::string_view character,
                                                         const std::optional<std::string>& given,
                                                         std::vector<int>& data, bool& aboutCode) {
  const bool pairs = kind == FieldKind::Kanji;
  aboutCode = false;
  if (given) {
    const std::optional<int> value = hexCode(*given, pairs ? 4 : 2);
    if (!value) {
      aboutCode = true;
      return "code " + quote(*given) + " is not " + (pairs ? "four" : "two") + " hexadecimal digits";
    }
    // The high byte goes first: "8A9F" gives 8A, then 9F.
    if (pairs) data.push_back(*value >> 8);
    data.push_back(*value & 0xFF);
    return std::nullopt;
  }
  if (pairs) {
    const std::optional<std::array<int, 2>> pair = pairOf(character);
    if (!pair) return "character " + quote(character) + " has no organizer code";
    data.insert(data.end(), pair->begin(), pair->end());
    return std::nullopt;
  }
  const std::optional<int> code = singleOf(character);
  if (!code) {
    return "character " + quote(character) + " has no organizer code in " +
           std::string(fieldKindWords(kind));
  }
  data.push_back(*code);
  return std::nullopt;
}

// The product wraps at 32 bits and its top 15 bits pick one of 32768 slots. Characters that share
// a slot displace each other; the whole slot is reset then, as a flag left set would pass off the
// former character's code as this one's. The reference stays valid because the table is never
// resized.
FieldEncoder::Kept& FieldEncoder::keptFor(std::string_view character) {
  const char32_t value = codePoint(character);
  Kept& kept = kept_[(value * 2654435761U) >> (32 - kKeptBits)];
  if (kept.character != value) {
    kept = Kept{};
    kept.character = value;
  }
  return kept;
}

std::optional<std::array<int, 2>> FieldEncoder::pairOf(std::string_view character) {
  Kept& kept = keptFor(character);
  // A lookup that found nothing is remembered too, which is why a flag is needed beside the
  // optional.
  if (!kept.pairKnown) {
    kept.pair = doubleByteCodeOf(character);
    kept.pairKnown = true;
  }
  return kept.pair;
}

std::optional<int> FieldEncoder::singleOf(std::string_view character) {
  // One-byte characters are looked up directly and take no slot in the table.
  if (character.size() == 1) return singleByteCodeOf(character);
  Kept& kept = keptFor(character);
  if (!kept.singleKnown) {
    kept.single = singleByteCodeOf(character);
    kept.singleKnown = true;
  }
  return kept.single;
}

std::vector<int> recordData(std::string_view record) {
  std::vector<int> data;
  // One leading character and four two-digit tokens put the first data token at offset 9.
  const std::size_t headerEnd = 1 + 4 * 2;
  if (record.size() < headerEnd + 2) return data;
  // The strict comparison leaves the final token out: a record of 13 characters gives the token at
  // 9 and stops at 11, where the checksum stands.
  for (std::size_t at = headerEnd; at + 2 < record.size(); at += 2) {
    data.push_back(hexValue(record.substr(at, 2)) & 0xFF);
  }
  return data;
}

bool recordMarked(std::string_view record) {
  // The attribute is the second header token, at offsets 3 and 4; a record too short to have it
  // counts as attribute 0.
  const int attribute = record.size() >= 5 ? hexValue(record.substr(3, 2)) : 0;
  return wire::isMarkedAttribute(attribute);
}

ModeCode modeCodeOf(const std::optional<std::string>& kind, const std::optional<std::string>& mode,
                    bool recordKept) {
  std::optional<std::string> code = mode;
  if (kind) {
    const ModeRow* row = modeRowNamed(*kind);
    if (!row) return ModeCode{std::nullopt, "unknown block kind " + quote(*kind), false};
    const std::string own(row->code);
    // A mode given beside a kind must match the kind's own code in spelling, even when the record
    // is kept.
    if (mode && *mode != own) {
      return ModeCode{std::nullopt,
                      "block kind " + quote(*kind) + " has the mode " + quote(own) + ", not " +
                          quote(*mode),
                      true};
    }
    code = own;
  }
  if (!code) return ModeCode{};
  const int value = hexValue(*code);
  // Comparing with hexToken's spelling refuses text that hexValue reads but that is written
  // differently. The range is tested first, so hexToken gets only values from 0 to FF.
  if (!recordKept && (value < 0 || value > 0xFF || *code != hexToken(value))) {
    return ModeCode{std::nullopt, "the mode " + quote(*code) + " is not two hexadecimal digits", true};
  }
  return ModeCode{value, std::nullopt, false};
}

void modeRecord(int code, std::string& out) {
  buildRecordInto(out, wire::kPlainAttribute, wire::kTypeModeValue, {code});
}

// The size of `data` is not checked here; encode is what holds it to kMaxFieldBytes.
void fieldRecord(FieldKind kind, const std::vector<int>& data, std::string& out) {
  buildRecordInto(out, firstAttributeOf(kind), wire::kTypeFieldValue, data);
}

void itemEndRecord(bool marked, std::string& out) {
  buildRecordInto(out, marked ? wire::kMarkedAttributeFirst : wire::kPlainAttribute,
                  wire::kTypeItemEndValue, {});
}

void transferEndRecord(std::string& out) {
  buildRecordInto(out, wire::kPlainAttribute, wire::kTypeTransferEndValue, {});
}

}  // namespace velna::tools
