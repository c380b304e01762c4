/*
 * Writes the capture as one JSON document while the events arrive, without building it in memory.
 * The constructor leaves the "blocks" array open; block, field, itemEnd and gap write into the
 * innermost open level, and the first-element flags place the commas. closeBlocks ends that array
 * before any of the members that follow it, and finish() ends the document, so it is called last.
 * BlockEvents is a filter that passes on to another sink the events of blocks of one mode.
 */
#include "capture/export_json.h"

#include <algorithm>
#include <array>

#include "backup/mode_table.h"
#include "common/record_text.h"

namespace velna::tools {

namespace {

// The bytes a text string holds as they are: all but '"', '\\' and the
// controls.
constexpr std::array<bool, 256> kPlainText = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0; byte < 256; ++byte) {
    // Bytes from 0x80 up count as plain, so UTF-8 sequences pass through whole.
    plain[static_cast<std::size_t>(byte)] =
        byte != '"' && byte != '\\' && byte >= 0x20 && byte != 0x7F;
  }
  return plain;
}();

// The cast matters: where char is signed, a byte from 0x80 up would be a negative index.
bool plainTextCharacter(char c) { return kPlainText[static_cast<unsigned char>(c)]; }

// A string of UTF-8 text, quoted, appended to `out`: runs of plain
// characters as they are.
void appendTextString(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const auto plain = std::find_if_not(text.begin(), text.end(), plainTextCharacter);
    const auto run = static_cast<std::size_t>(plain - text.begin());
    out.append(text.substr(0, run));
    text.remove_prefix(run);
    if (text.empty()) break;
    const char c = text.front();
    text.remove_prefix(1);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      // The escape takes exactly four digits, so hexToken has to supply two.
      out += "\\u00" + hexToken(static_cast<unsigned char>(c));
    }
  }
  out += '"';
}

std::string textString(std::string_view text) {
  std::string out;
  appendTextString(out, text);
  return out;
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

void appendRecordBytes(std::string& out, const RecordBytes& bytes) {
  // Each member starts with a comma, so this must follow another member of the same object. A
  // value that is present but empty is written as "", an absent one not at all.
  if (bytes.before) {
    out += ", \"before\": \"";
    appendByteCharacters(out, *bytes.before);
    out += '"';
  }
  if (bytes.record) {
    out += ", \"record\": \"";
    appendByteCharacters(out, *bytes.record);
    out += '"';
  }
}

std::string recordBytes(const RecordBytes& bytes) {
  std::string out;
  appendRecordBytes(out, bytes);
  return out;
}

// The separator and indent before an element of an array, appended to `out`.
void startElement(std::string& out, bool& first, std::string_view indent) {
  out += first ? "\n" : ",\n";
  out += indent;
  first = false;
}

std::string_view blockName(const std::optional<OrganizerMode>& mode) {
  if (!mode) return {};
  return modeName(*mode);
}

}  // namespace

std::string_view jsonKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return "double-byte";
    case FieldKind::Reading: return "reading";
    case FieldKind::SingleByte: return "single-byte";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

JsonExport::JsonExport(ExportWriter& out) : out_(out) {
  out_.put("{\n  \"format\": " + textString(kJsonFormatName) +
           ",\n  \"version\": " + std::to_string(kJsonFormatVersion) + ",\n  \"blocks\": [");
}

void JsonExport::element(bool& first, std::string_view indent) {
  // Uses scratch_ itself, so a caller must fill scratch_ after this call, not before.
  scratch_.clear();
  startElement(scratch_, first, indent);
  out_.put(scratch_);
}

void JsonExport::block(const ExportBlock& block) {
  // Fields without an item end before them are closed as an item with "ended": false, and the old
  // block is closed before the new one's separator is written.
  if (itemOpen_) closeItem(false, false, {});
  closeBlock();
  element(firstBlock_, "    ");
  const std::string_view name = blockName(block.mode);
  // A block outside the mode table has the kind null but keeps its code as "mode"; in a block made
  // by openBlock both are null.
  out_.put("{\"kind\": " + (name.empty() ? std::string("null") : textString(name)) +
           ", \"mode\": " + byteString(block.code) + recordBytes(block.bytes) + ", \"items\": [");
  blockOpen_ = true;
  firstItem_ = true;
}

void JsonExport::openBlock() {
  // Lets fields and item ends that come before any block find an array to go into.
  if (blockOpen_) return;
  element(firstBlock_, "    ");
  out_.put("{\"kind\": null, \"mode\": null, \"items\": [");
  blockOpen_ = true;
  firstItem_ = true;
}

void JsonExport::closeBlock() {
  if (!blockOpen_) return;
  // firstItem_ is still set when neither an item nor a gap was written, which gives "items": [] on
  // one line.
  out_.put(firstItem_ ? "]}" : "\n    ]}");
  blockOpen_ = false;
}

void JsonExport::openItem() {
  // The block has to be open first, because opening one resets firstItem_, which the item's
  // separator then uses.
  openBlock();
  if (itemOpen_) return;
  scratch_.clear();
  startElement(scratch_, firstItem_, "      ");
  scratch_ += "{\"fields\": [";
  out_.put(scratch_);
  itemOpen_ = true;
  firstField_ = true;
}

void JsonExport::field(const ExportField& field) {
  openItem();
  scratch_.clear();
  startElement(scratch_, firstField_, "        ");
  // The kinds' names are plain text.
  scratch_ += "{\"kind\": \"";
  scratch_ += jsonKindName(field.kind);
  scratch_ += "\", \"text\": ";
  appendTextString(scratch_, field.text);
  if (!field.codes.empty()) {
    scratch_ += ", \"codes\": [";
    for (std::size_t i = 0; i < field.codes.size(); ++i) {
      if (i > 0) scratch_ += ", ";
      // An empty code becomes null rather than being left out, so the later codes keep their
      // positions.
      if (field.codes[i].empty()) {
        scratch_ += "null";
      } else {
        appendTextString(scratch_, field.codes[i]);
      }
    }
    scratch_ += ']';
  }
  appendRecordBytes(scratch_, field.bytes);
  scratch_ += '}';
  out_.put(scratch_);
}

void JsonExport::closeItem(bool ended, bool marked, const RecordBytes& bytes) {
  scratch_.assign(firstField_ ? "]" : "\n      ]");
  // Only an ended item has a mark and record bytes; for an unfinished one, `marked` and `bytes`
  // are ignored.
  if (ended) {
    scratch_ += marked ? ", \"marked\": true" : ", \"marked\": false";
    appendRecordBytes(scratch_, bytes);
    scratch_ += '}';
  } else {
    scratch_ += ", \"ended\": false}";
  }
  out_.put(scratch_);
  itemOpen_ = false;
}

void JsonExport::itemEnd(const ExportItemEnd& end) {
  // An item end without fields before it still gives an item, with an empty "fields" array.
  openItem();
  closeItem(true, end.marked, end.bytes);
}

void JsonExport::closeBlocks() {
  // transferEnd, damage, rest and finish all call this, and only the first call writes. Block,
  // field and gap events must not follow it, as their arrays are closed by then.
  if (!blocksOpen_) return;
  if (itemOpen_) closeItem(false, false, {});
  closeBlock();
  out_.put(firstBlock_ ? "]" : "\n  ]");
  blocksOpen_ = false;
}

void JsonExport::transferEnd(const RecordBytes& bytes) {
  closeBlocks();
  std::string text = recordBytes(bytes);
  // recordBytes starts with a separator, but here its members come first in the object; without
  // any, the result is "finish": {}.
  if (!text.empty()) text.erase(0, 2);  // the leading ", "
  out_.put(",\n  \"finish\": {" + text + "}");
}

void JsonExport::gap(std::string_view bytes) {
  // In the innermost array open: the fields, the items or the blocks.
  if (itemOpen_) {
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
  closeAfter();
  out_.put(",\n  \"damage\": {\"offset\": " + std::to_string(damage.offset) +
           ", \"kind\": " + textString(damage.kind) + ", \"message\": " +
           textString(damage.message) + "}");
}

void JsonExport::rest(std::string_view bytes) {
  closeBlocks();
  // The string stays open between calls, so "ab" and then "cd" give one "after" of "abcd";
  // closeAfter writes the closing quote.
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

void BlockEvents::block(const ExportBlock& block) {
  // Decided once per block; the fields, item ends and gaps that follow go by it until the next
  // block.
  inside_ = block.mode == mode_;
  if (inside_) inner_.block(block);
}

void BlockEvents::field(const ExportField& field) {
  if (inside_) inner_.field(field);
}

void BlockEvents::itemEnd(const ExportItemEnd& end) {
  if (inside_) inner_.itemEnd(end);
}

void BlockEvents::gap(std::string_view bytes) {
  if (inside_) inner_.gap(bytes);
}

}  // namespace velna::tools
