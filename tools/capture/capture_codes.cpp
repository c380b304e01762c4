#include "capture/capture_codes.h"

#include <algorithm>
#include <array>

#include "backup/mode_records.h"
#include "base/text/shown_text.h"
#include "capture/export_json.h"
#include "common/mode_table.h"
#include "common/record_text.h"
#include "link/link_protocol.h"
#include "link/wire.h"

namespace velna::tools {

namespace {

// Text from the document in a refusal.
std::string quote(std::string_view text) { return "\"" + shownText(text) + "\""; }

// The value of exactly `digits` hexadecimal digits (at most four); none for
// any other text.
std::optional<int> hexCode(std::string_view text, std::size_t digits) {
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

FieldData refused(std::string reason, std::optional<std::size_t> code = std::nullopt) {
  return FieldData{{}, std::move(reason), code};
}

// The code of one character given by its "codes" entry, or by the text.
std::optional<std::string> encodeCharacter(FieldKind kind, std::string_view character,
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
    if (pairs) data.push_back(*value >> 8);
    data.push_back(*value & 0xFF);
    return std::nullopt;
  }
  if (pairs) {
    const std::optional<std::array<int, 2>> pair = doubleByteCodeOf(character);
    if (!pair) return "character " + quote(character) + " has no organizer code";
    data.insert(data.end(), pair->begin(), pair->end());
    return std::nullopt;
  }
  const std::optional<int> code = singleByteCodeOf(character);
  if (!code) return "character " + quote(character) + " has no organizer code in a single-byte field";
  data.push_back(*code);
  return std::nullopt;
}

}  // namespace

std::optional<FieldKind> fieldKindNamed(std::string_view name) {
  for (const FieldKind kind : {FieldKind::Kanji, FieldKind::Reading, FieldKind::SingleByte}) {
    if (jsonKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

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
    text[to++] = static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[from + 1]) & 0x3F));
    from += 2;
  }
  text.resize(to);
  return true;
}

void appendFieldText(FieldText& text, std::string_view piece) {
  std::size_t at = 0;
  while (at < piece.size() && text.characters <= kMaxFieldBytes) {
    at += std::max<std::size_t>(utf8Length(piece.substr(at)), 1);
    ++text.characters;
  }
  text.kept.append(piece.substr(0, at));
  // Past those kept, the characters are counted: every byte that starts one.
  for (const char c : piece.substr(at)) text.characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

FieldData fieldData(FieldKind kind, const FieldText& text, const FieldCodes* codes) {
  FieldData field;
  std::string_view rest = text.kept;
  std::size_t index = 0;
  for (; !rest.empty(); ++index) {
    const std::size_t length = std::max<std::size_t>(utf8Length(rest), 1);
    const std::string_view character = rest.substr(0, length);
    rest.remove_prefix(length);
    if (codes && index >= codes->size()) return refused("the field has more characters than codes");
    bool aboutCode = false;
    const std::optional<std::string>& given = codes ? (*codes)[index] : std::nullopt;
    if (std::optional<std::string> reason = encodeCharacter(kind, character, given, field.data, aboutCode)) {
      return refused(std::move(*reason), aboutCode ? std::optional<std::size_t>(index) : std::nullopt);
    }
  }
  if (codes && index != codes->size()) return refused("the field has more codes than characters");
  // The characters past those kept give a byte each, a pair two.
  const std::size_t needed = field.data.size() + (text.characters - index) * (kind == FieldKind::Kanji ? 2 : 1);
  if (needed > kMaxFieldBytes) {
    return refused("the field needs " + std::to_string(needed) + " bytes, at most " +
                   std::to_string(kMaxFieldBytes) + " fit in a record");
  }
  return field;
}

std::vector<int> recordData(std::string_view record) {
  std::vector<int> data;
  const std::size_t headerEnd = 1 + 4 * 2;
  if (record.size() < headerEnd + 2) return data;
  for (std::size_t at = headerEnd; at + 2 < record.size(); at += 2) {
    data.push_back(hexValue(record.substr(at, 2)) & 0xFF);
  }
  return data;
}

bool recordMarked(std::string_view record) {
  const int attribute = record.size() >= 5 ? hexValue(record.substr(3, 2)) : 0;
  return attribute >= wire::kMarkedAttributeFirst && attribute <= wire::kMarkedAttributeLast;
}

ModeCode modeCodeOf(const std::optional<std::string>& kind, const std::optional<std::string>& mode,
                    bool recordKept) {
  std::optional<std::string> code = mode;
  if (kind) {
    const ModeEntry* entry = nullptr;
    for (const ModeEntry& candidate : kModeTable) {
      if (candidate.name == *kind) entry = &candidate;
    }
    if (!entry) return ModeCode{std::nullopt, "unknown block kind " + quote(*kind), false};
    const std::string own(modeCodeOf(entry->mode));
    if (mode && *mode != own) {
      return ModeCode{std::nullopt,
                      "block kind " + quote(*kind) + " has the mode " + quote(own) + ", not " + quote(*mode),
                      true};
    }
    code = own;
  }
  if (!code) return ModeCode{};
  const int value = hexValue(*code);
  if (!recordKept && (value < 0 || value > 0xFF || *code != hexToken(value))) {
    return ModeCode{std::nullopt, "the mode " + quote(*code) + " is not two hexadecimal digits", true};
  }
  return ModeCode{value, std::nullopt, false};
}

std::string modeRecord(int code) {
  return buildRecord(wire::kPlainAttribute, wire::kTypeModeValue, {code});
}

std::string fieldRecord(FieldKind kind, const std::vector<int>& data) {
  return buildRecord(firstAttributeOf(kind), wire::kTypeFieldValue, data);
}

std::string itemEndRecord(bool marked) {
  return buildRecord(marked ? wire::kMarkedAttributeFirst : wire::kPlainAttribute,
                     wire::kTypeItemEndValue, {});
}

std::string transferEndRecord() {
  return buildRecord(wire::kPlainAttribute, wire::kTypeTransferEndValue, {});
}

}  // namespace velna::tools
