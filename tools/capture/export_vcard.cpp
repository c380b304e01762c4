#include "capture/export_vcard.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/text/shown_text.h"
#include "backup/mode_table.h"
#include "capture/content_line_writer.h"
#include "capture/output_files.h"
#include "common/record_text.h"

// The mapping of fields to properties, a heuristic:
//   - the first double-byte field is the name: N splits it at its first
//     blank (ASCII or U+3000) into family and given name, a name without a
//     blank being the family name alone;
//   - FN is never empty: the name, else the reading, else the item's first
//     field, else its first number (then any field with text, then the block
//     and the item's number);
//   - the first reading field, half-width katakana made full-width, as
//     X-PHONETIC-LAST-NAME (up to its first blank) and X-PHONETIC-FIRST-NAME
//     (the rest);
//   - on a business card, the double-byte field after the name is the
//     company line: its first word ORG, its last (of two or more) TITLE, the
//     words between them ORG's units;
//   - in a single-byte field, words that are telephone numbers (digits,
//     '-', '(', ')', '+', perhaps after ℡, TEL or FAX, glued to it or not)
//     become TEL: TYPE=FAX after FAX, TYPE=CELL for a mobile number (070,
//     080, 090), otherwise TYPE=VOICE,HOME in the telephone book and
//     TYPE=VOICE,WORK on a business card; a word starting with 〒 the postal
//     code of an ADR, whose street is the double-byte field right after that
//     field, if there is one;
//   - every other field, and every single-byte field with a word that is
//     none of these, as a NOTE;
//   - a marked item gets CATEGORIES:マーク付.
// A card holds what the first kItemFields fields of its item give
// (export_items.h).

namespace velna::tools {

namespace {

constexpr std::string_view kTelephoneSign = "℡";
constexpr std::string_view kPostalSign = "〒";
// Text of a vCard value: backslash, comma and semicolon escaped.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    out += c;
  }
  return out;
}

// The words of a text between its blanks (ASCII or ideographic, runs of them
// counting as one).
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  while (!text.empty()) {
    if (const std::size_t blank = blankAt(text)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
      text.remove_prefix(blank);
      continue;
    }
    std::size_t length = utf8Length(text);
    if (length == 0) length = 1;
    word += text.substr(0, length);
    text.remove_prefix(length);
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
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

// A Japanese mobile number: its digits start with 070, 080 or 090, or with
// 81 70, 81 80 or 81 90 after a '+' (the country code written out); hyphens
// and brackets between them do not count.
bool isMobileNumber(std::string_view number) {
  std::string digits;
  for (const char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  std::string_view national = digits;
  if (startsWith(number, "+")) {
    if (!startsWith(national, "81")) return false;
    national.remove_prefix(2);
  } else if (startsWith(national, "0")) {
    national.remove_prefix(1);
  } else {
    return false;
  }
  return startsWith(national, "70") || startsWith(national, "80") || startsWith(national, "90");
}

// The labels that may stand before a number, glued to it or as a word of
// their own, perhaps with a colon after them; FAX makes the number a fax.
struct NumberLabel {
  std::string_view text;
  bool fax;
};
constexpr std::array<NumberLabel, 3> kNumberLabels{{{kTelephoneSign, false},
                                                    {"TEL", false},
                                                    {"FAX", true}}};

struct Card {
  std::string name;
  std::string reading;
  std::string firstNumber;
  std::vector<std::string> lines;  // ORG, TITLE, TEL, ADR, NOTE, in the order of the fields
};

void addNote(Card& card, std::string_view text) { card.lines.push_back("NOTE:" + escaped(text)); }

// The TYPE of a number. The importers read the type as the slot to file the
// number in, and abook keeps no number typed VOICE alone; so a number that is
// neither a fax nor a mobile one is VOICE with its place: HOME in the
// telephone book, WORK on a business card. A fax is FAX alone (abook files a
// number whose types name WORK as the work phone, FAX or not).
std::string_view telephoneType(std::string_view number, bool fax, bool businessCard) {
  if (fax) return "FAX";
  if (isMobileNumber(number)) return "CELL";
  return businessCard ? "VOICE,WORK" : "VOICE,HOME";
}

// The words of a single-byte field; a postal code takes the double-byte
// field right after it as its street (`index` moves past it).
void readSingleField(Card& card, const std::vector<ItemField>& fields, std::size_t& index,
                     bool businessCard) {
  const std::string& text = fields[index].text;
  bool unknownWord = false;
  std::optional<bool> pendingFax;  // a label word that waits for its number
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
        street = trimmedBlanks(fields[++index].text);
      }
      card.lines.push_back("ADR:;;" + escaped(street) + ";;;" + escaped(word) + ";");
      if (pendingFax) unknownWord = true;
      pendingFax.reset();
      continue;
    }
    bool fax = pendingFax.value_or(false);
    const bool labelled = pendingFax.has_value();
    pendingFax.reset();
    if (!labelled) {
      for (const NumberLabel& label : kNumberLabels) {
        if (!startsWith(word, label.text)) continue;
        word.remove_prefix(label.text.size());
        if (startsWith(word, ":")) word.remove_prefix(1);
        fax = label.fax;
        if (word.empty()) pendingFax = label.fax;
        break;
      }
      if (pendingFax) continue;
    }
    if (isTelephoneNumber(word)) {
      if (card.firstNumber.empty()) card.firstNumber = std::string(word);
      card.lines.push_back("TEL;TYPE=" + std::string(telephoneType(word, fax, businessCard)) + ":" +
                           escaped(word));
    } else {
      unknownWord = true;
    }
  }
  if (pendingFax || unknownWord) addNote(card, trimmedBlanks(text));
}

// The company line of a business card: its first word the organization,
// the last (when there are two or more) the title, the words between them
// the organization's units ("株式会社ヴェルナ電機　営業部　部長" gives
// ORG:株式会社ヴェルナ電機;営業部 and TITLE:部長).
void readCompany(Card& card, std::string_view text) {
  const std::vector<std::string> parts = words(text);
  if (parts.empty()) return;
  const std::size_t units = parts.size() == 1 ? 1 : parts.size() - 1;
  std::string org = "ORG:";
  for (std::size_t i = 0; i < units; ++i) org += (i == 0 ? "" : ";") + escaped(parts[i]);
  card.lines.push_back(org);
  if (parts.size() > 1) card.lines.push_back("TITLE:" + escaped(parts.back()));
}

// The card of an item whose fields' text has passed through
// escapedControls, so that every value made of it is printable UTF-8. The
// first double-byte field is the name, the first reading field its reading.
// On a business card the double-byte field after the name (the second one,
// unless a postal code took it as its street) is the company line, as the
// organizer's cards are written: name, reading, company and title, then
// address and numbers. Every other double-byte field is a NOTE.
Card cardOf(const ExportItem& item) {
  const bool businessCard = item.mode == OrganizerMode::BusinessCards;
  Card card;
  bool named = false;
  bool read = false;
  bool companyRead = false;
  for (std::size_t i = 0; i < item.fields.size(); ++i) {
    const ItemField& field = item.fields[i];
    if (field.kind == FieldKind::Kanji && !named) {
      card.name = trimmedBlanks(field.text);
      named = true;
    } else if (field.kind == FieldKind::Kanji && businessCard && !companyRead &&
               !words(field.text).empty()) {
      readCompany(card, field.text);
      companyRead = true;
    } else if (field.kind == FieldKind::Reading && !read) {
      card.reading = trimmedBlanks(fullWidthKatakana(field.text));
      read = true;
    } else if (field.kind == FieldKind::SingleByte) {
      readSingleField(card, item.fields, i, businessCard);
    } else {
      addNote(card, trimmedBlanks(field.text));
    }
  }
  return card;
}

// FN may not be empty (an importer drops a card without one): the name, else
// the reading, else the item's first field, else its first number, else any
// field with text, else the block and the item's number ("telephone 3").
std::string formattedName(const ExportItem& item, const Card& card) {
  if (!card.name.empty()) return card.name;
  if (!card.reading.empty()) return card.reading;
  if (!item.fields.empty()) {
    std::string first(trimmedBlanks(item.fields.front().text));
    if (!first.empty()) return first;
  }
  if (!card.firstNumber.empty()) return card.firstNumber;
  for (const ItemField& field : item.fields) {
    std::string text(trimmedBlanks(field.text));
    if (!text.empty()) return text;
  }
  return std::string(modeName(*item.mode)) + " " +
         std::to_string(item.number);
}

// N: the name split at its first blank (ASCII or ideographic) into family
// and given name; a name without a blank is the family name alone.
std::string structuredName(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size() && blankAt(name.substr(at)) == 0) {
    const std::size_t length = utf8Length(name.substr(at));
    at += length == 0 ? 1 : length;
  }
  return "N:" + escaped(trimmedBlanks(name.substr(0, at))) + ";" +
         escaped(trimmedBlanks(name.substr(at))) + ";;;";
}

}  // namespace

void VcardExport::item(const ExportItem& item) {
  if (item.mode != OrganizerMode::Telephone && item.mode != OrganizerMode::BusinessCards) return;
  ExportItem shown = item;
  for (ItemField& field : shown.fields) field.text = escapedControls(field.text);
  const Card card = cardOf(shown);
  out_.put("BEGIN:VCARD\r\nVERSION:3.0\r\n");
  out_.put(foldedContentLine("FN:" + escaped(formattedName(shown, card))));
  out_.put(foldedContentLine(structuredName(card.name)));
  if (!card.reading.empty()) {
    const std::size_t blank = card.reading.find(' ');
    out_.put(foldedContentLine("X-PHONETIC-LAST-NAME:" +
                               escaped(trimmedBlanks(card.reading.substr(0, blank)))));
    if (blank != std::string::npos) {
      out_.put(foldedContentLine("X-PHONETIC-FIRST-NAME:" +
                                 escaped(trimmedBlanks(card.reading.substr(blank + 1)))));
    }
  }
  for (const std::string& line : card.lines) out_.put(foldedContentLine(line));
  if (item.marked) out_.put(foldedContentLine("CATEGORIES:" + std::string(kMarkedCategory)));
  out_.put("END:VCARD\r\n");
}

}  // namespace velna::tools
