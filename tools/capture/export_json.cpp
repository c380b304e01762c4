/*
 * Writes export events as one JSON document while they arrive, so commas and brackets depend on
 * flags instead of a stored tree. The constructor leaves the blocks array open; block, field and
 * itemEnd open and close the nested arrays, and the transfer end, damage, rest or finish() closes
 * whatever is still open. finish() has to come last, since it writes the closing brace. Text
 * passes through as UTF-8 with few escapes, while raw capture bytes become one character each.
 */
#include "capture/export_json.h"

#include <array>

#include "common/mode_table.h"
#include "common/record_text.h"

namespace velna::tools {

namespace {

// Bytes from 0x80 up count as plain, because UTF-8 sequences go into the JSON string unchanged.
bool plainText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// A string of UTF-8 text, quoted.
std::string textString(std::string_view text) {
  if (plainText(text)) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
  }
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00" + hexToken(byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Bytes as a string of code points U+0000 to U+00FF, without the quotes,
// appended to `out`.
void appendByteCharacters(std::string& out, std::string_view bytes) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(escape, sizeof escape);
    } else {
      out += c;
    }
  }
}

std::string byteCharacters(std::string_view bytes) {
  std::string out;
  appendByteCharacters(out, bytes);
  return out;
}

std::string byteString(std::string_view bytes) { return "\"" + byteCharacters(bytes) + "\""; }

// Each member starts with ", " so that the result can follow an earlier member directly;
// transferEnd, which has none before it, cuts that off.
std::string recordBytes(const RecordBytes& bytes) {
  std::string out;
  if (bytes.before) out += ", \"before\": " + byteString(*bytes.before);
  if (bytes.record) out += ", \"record\": " + byteString(*bytes.record);
  return out;
}

std::string_view blockName(const std::optional<OrganizerMode>& mode) {
  if (!mode) return {};
  return kModeTable[static_cast<std::size_t>(*mode)].name;
}

}  // namespace

std::string_view jsonKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return "double-byte";
    case FieldKind::Reading: return "reading";
    case FieldKind::SingleByte: return "single-byte";
  }
  return "";
}

JsonExport::JsonExport(ExportWriter& out) : out_(out) {
  out_.put("{\n  \"format\": " + textString(kJsonFormatName) +
           ",\n  \"version\": " + std::to_string(kJsonFormatVersion) + ",\n  \"blocks\": [");
}

// Puts the comma before an element rather than after it, so no array needs to know which element
// is its last.
void JsonExport::element(bool& first, std::string_view indent) {
  out_.put(first ? "\n" : ",\n");
  out_.put(indent);
  first = false;
}

void JsonExport::block(const ExportBlock& block) {
  // Fields still waiting for an item end are closed as an unfinished item before their block
  // closes.
  if (itemOpen_) closeItem(false, false, {});
  closeBlock();
  element(firstBlock_, "    ");
  const std::string_view name = blockName(block.mode);
  out_.put("{\"kind\": " + (name.empty() ? std::string("null") : textString(name)) +
           ", \"mode\": " + byteString(block.code) + recordBytes(block.bytes) + ", \"items\": [");
  blockOpen_ = true;
  firstItem_ = true;
}

// Fields or an item end before any block still need an enclosing array, so they get a block whose
// kind and mode are null.
void JsonExport::openBlock() {
  if (blockOpen_) return;
  element(firstBlock_, "    ");
  out_.put("{\"kind\": null, \"mode\": null, \"items\": [");
  blockOpen_ = true;
  firstItem_ = true;
}

void JsonExport::closeBlock() {
  if (!blockOpen_) return;
  // An empty array closes on the same line. A gap also clears firstItem_, so a block holding only
  // gaps closes on a new line.
  out_.put(firstItem_ ? "]}" : "\n    ]}");
  blockOpen_ = false;
}

void JsonExport::openItem() {
  openBlock();
  if (itemOpen_) return;
  element(firstItem_, "      ");
  out_.put("{\"fields\": [");
  itemOpen_ = true;
  firstField_ = true;
}

void JsonExport::field(const ExportField& field) {
  openItem();
  element(firstField_, "        ");
  std::string text = "{\"kind\": " + textString(jsonKindName(field.kind)) +
                     ", \"text\": " + textString(field.text);
  if (!field.codes.empty()) {
    text += ", \"codes\": [";
    for (std::size_t i = 0; i < field.codes.size(); ++i) {
      if (i > 0) text += ", ";
      // null keeps the position of a character whose text already gives its code, so codes and
      // characters stay aligned by index.
      text += field.codes[i].empty() ? std::string("null") : textString(field.codes[i]);
    }
    text += "]";
  }
  out_.put(text + recordBytes(field.bytes) + "}");
}

void JsonExport::closeItem(bool ended, bool marked, const RecordBytes& bytes) {
  out_.put(firstField_ ? "]" : "\n      ]");
  if (ended) {
    out_.put(std::string(", \"marked\": ") + (marked ? "true" : "false") + recordBytes(bytes) + "}");
  } else {
    out_.put(", \"ended\": false}");
  }
  itemOpen_ = false;
}

void JsonExport::itemEnd(const ExportItemEnd& end) {
  // An item end without fields before it opens an item here, which gives an empty fields array.
  openItem();
  closeItem(true, end.marked, end.bytes);
}

void JsonExport::closeBlocks() {
  // Several events may end the blocks, but only the first writes the bracket. No block, field,
  // item end or gap may follow, as it would land outside the array.
  if (!blocksOpen_) return;
  if (itemOpen_) closeItem(false, false, {});
  closeBlock();
  out_.put(firstBlock_ ? "]" : "\n  ]");
  blocksOpen_ = false;
}

void JsonExport::transferEnd(const RecordBytes& bytes) {
  closeBlocks();
  std::string text = recordBytes(bytes);
  if (!text.empty()) text.erase(0, 2);  // the leading ", "
  out_.put(",\n  \"finish\": {" + text + "}");
}

void JsonExport::gap(std::string_view bytes) {
  // In the innermost array open: the fields, the items or the blocks.
  if (itemOpen_) {
    // Sharing the first flag with ordinary elements keeps the commas right whichever of them comes
    // first.
    element(firstField_, "        ");
  } else if (blockOpen_) {
    element(firstItem_, "      ");
  } else {
    element(firstBlock_, "    ");
  }
  scratch_.assign("{\"gap\": \"");
  appendByteCharacters(scratch_, bytes);
  scratch_ += "\"}";
  out_.put(scratch_);
}

void JsonExport::damage(const ExportDamage& damage) {
  closeBlocks();
  // Ends the "after" string if pieces of the rest came before the damage; otherwise the new member
  // would be written inside it.
  closeAfter();
  out_.put(",\n  \"damage\": {\"offset\": " + std::to_string(damage.offset) +
           ", \"kind\": " + textString(damage.kind) + ", \"message\": " +
           textString(damage.message) + "}");
}

void JsonExport::rest(std::string_view bytes) {
  closeBlocks();
  // All pieces continue one string. Escaping works byte by byte, so a piece may end anywhere.
  if (!afterOpen_) out_.put(",\n  \"after\": \"");
  afterOpen_ = true;
  scratch_.clear();
  appendByteCharacters(scratch_, bytes);
  out_.put(scratch_);
}

void JsonExport::closeAfter() {
  if (afterOpen_) out_.put("\"");
  afterOpen_ = false;
}

void JsonExport::finish() {
  closeBlocks();
  closeAfter();
  out_.put("\n}\n");
}

}  // namespace velna::tools
