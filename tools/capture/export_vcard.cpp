#include "capture/export_vcard.h"

#include <array>
#include <string>
#include <vector>

#include "shell/shown_text.h"
#include "capture/json_reader.h"
#include "capture/output_files.h"
#include "common/record_text.h"

namespace velna::tools {

namespace {

constexpr std::size_t kFoldAt = 75;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTelephoneSign = "℡";
constexpr std::string_view kPostalSign = "〒";
constexpr std::string_view kMarkedCategory = "マーク付";
constexpr char32_t kHalfWidthFirst = 0xFF61;
constexpr char32_t kHalfWidthLast = 0xFF9F;
constexpr char32_t kVoicedMark = 0xFF9E;
constexpr char32_t kSemiVoicedMark = 0xFF9F;

// Full-width forms of U+FF61 to U+FF9F, in order.
constexpr std::array<char16_t, 63> kFullWidth{
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  while (!text.empty()) {
    std::size_t length = utf8Length(text);
    if (length == 0) length = 1;
    points.push_back(codePoint(text.substr(0, length)));
    text.remove_prefix(length);
  }
  return points;
}

bool takesVoicedMark(char32_t kana) {
  return (kana >= 0x30AB && kana <= 0x30C8 && kana != 0x30C3) || (kana >= 0x30CF && kana <= 0x30DB);
}

// Text of a vCard value: backslash, comma and semicolon escaped.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    out += c;
  }
  return out;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool isTelephoneNumber(std::string_view word) {
  int digits = 0;
  for (const char c : word) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c != '-' && c != '(' && c != ')' && c != '+') {
      return false;
    }
  }
  return digits >= 3;
}

struct Card {
  std::string name;
  std::string reading;
  std::vector<std::string> lines;  // TEL, ADR, NOTE, in the order of the fields
};

void addNote(Card& card, std::string_view text) { card.lines.push_back("NOTE:" + escaped(text)); }

// The words of a single-byte field; returns the index of the field that is
// the street when the field held a postal code.
void readSingleField(Card& card, const std::vector<ItemField>& fields, std::size_t& index) {
  const std::string& text = fields[index].text;
  bool unknownWord = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word(text.data() + at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (startsWith(word, kPostalSign)) {
      word.remove_prefix(kPostalSign.size());
      std::string street;
      if (index + 1 < fields.size() && fields[index + 1].kind == FieldKind::Kanji) {
        street = trimmed(fields[++index].text);
      }
      card.lines.push_back("ADR:;;" + escaped(street) + ";;;" + escaped(word) + ";");
      continue;
    }
    std::string type;
    if (startsWith(word, kTelephoneSign)) {
      word.remove_prefix(kTelephoneSign.size());
    } else if (startsWith(word, "TEL")) {
      word.remove_prefix(3);
    } else if (startsWith(word, "FAX")) {
      word.remove_prefix(3);
      type = ";TYPE=FAX";
    }
    if (isTelephoneNumber(word)) {
      card.lines.push_back("TEL" + type + ":" + escaped(word));
    } else {
      unknownWord = true;
    }
  }
  if (unknownWord) addNote(card, trimmed(text));
}

// The card of an item whose fields' text has passed through
// escapedControls, so that every value made of it is printable UTF-8.
Card cardOf(const ExportItem& item) {
  Card card;
  bool named = false;
  bool read = false;
  for (std::size_t i = 0; i < item.fields.size(); ++i) {
    const ItemField& field = item.fields[i];
    if (field.kind == FieldKind::Kanji && !named) {
      card.name = trimmed(field.text);
      named = true;
    } else if (field.kind == FieldKind::Reading && !read) {
      card.reading = trimmed(fullWidthKatakana(field.text));
      read = true;
    } else if (field.kind == FieldKind::SingleByte) {
      readSingleField(card, item.fields, i);
    } else {
      addNote(card, trimmed(field.text));
    }
  }
  return card;
}

// A content line folded after at most 75 bytes, never inside a character.
std::string folded(std::string_view line) {
  std::string out;
  std::size_t width = 0;
  while (!line.empty()) {
    std::size_t length = utf8Length(line);
    if (length == 0) length = 1;
    if (width + length > kFoldAt) {
      out += kLineEnd;
      out += ' ';
      width = 1;
    }
    out += line.substr(0, length);
    width += length;
    line.remove_prefix(length);
  }
  return out + std::string(kLineEnd);
}

}  // namespace

std::string fullWidthKatakana(std::string_view text) {
  std::vector<char32_t> kana;
  bool markable = false;  // the last character is a half-width kana without a mark
  for (const char32_t point : codePoints(text)) {
    const bool halfWidth = point >= kHalfWidthFirst && point <= kHalfWidthLast;
    const bool mark = point == kVoicedMark || point == kSemiVoicedMark;
    if (halfWidth && mark && markable) {
      char32_t& last = kana.back();
      if (point == kVoicedMark && last == 0x30A6) {
        last = 0x30F4;  // ヴ
        markable = false;
        continue;
      }
      if (point == kVoicedMark && takesVoicedMark(last)) {
        last += 1;
        markable = false;
        continue;
      }
      if (point == kSemiVoicedMark && last >= 0x30CF && last <= 0x30DB && (last - 0x30CF) % 3 == 0) {
        last += 2;
        markable = false;
        continue;
      }
    }
    kana.push_back(halfWidth ? kFullWidth[point - kHalfWidthFirst] : point);
    markable = halfWidth && !mark;
  }
  std::string out;
  for (const char32_t point : kana) appendUtf8(out, point);
  return out;
}

void VcardExport::item(const ExportItem& item) {
  if (item.mode != OrganizerMode::Telephone && item.mode != OrganizerMode::BusinessCards) return;
  ExportItem shown = item;
  for (ItemField& field : shown.fields) field.text = escapedControls(field.text);
  const Card card = cardOf(shown);
  out_.put("BEGIN:VCARD\r\nVERSION:3.0\r\n");
  // FN may not be empty: a card without a double-byte field is named by its
  // reading.
  out_.put(folded("FN:" + escaped(card.name.empty() ? card.reading : card.name)));
  out_.put(folded("N:" + escaped(card.name) + ";;;;"));
  if (!card.reading.empty()) {
    const std::size_t blank = card.reading.find(' ');
    out_.put(folded("X-PHONETIC-LAST-NAME:" + escaped(trimmed(card.reading.substr(0, blank)))));
    if (blank != std::string::npos) {
      out_.put(folded("X-PHONETIC-FIRST-NAME:" + escaped(trimmed(card.reading.substr(blank + 1)))));
    }
  }
  for (const std::string& line : card.lines) out_.put(folded(line));
  if (item.marked) out_.put(folded("CATEGORIES:" + std::string(kMarkedCategory)));
  out_.put("END:VCARD\r\n");
}

}  // namespace velna::tools
