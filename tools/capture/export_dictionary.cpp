#include "capture/export_dictionary.h"

#include <array>
#include <cstdio>
#include <utility>

#include "base/text/shown_text.h"
#include "backup/mode_table.h"
#include "capture/kana.h"

// The formats, one entry per item:
//   - mozc: Mozc's (and Google Japanese Input's) import text, UTF-8 without
//     a byte-order mark, LF: "よみ<TAB>単語<TAB>名詞<TAB>" (the comment, the
//     fourth column, empty).
//   - msime: Microsoft IME's text dictionary ("テキスト ファイルからの登録"),
//     UTF-16LE after a byte-order mark, CR LF: the header lines of its
//     dictionary tool ("!Microsoft IME Dictionary Tool", "!Version:",
//     "!Format:WORDLIST", "!User Dictionary Name:", "!Output File Name:",
//     "!DateTime:", left empty so that one capture always gives the same
//     file; lines starting with '!' are comments to the importer) and a
//     blank line, then "よみ<TAB>単語<TAB>名詞" (地名 is "地名その他" there).
//   - skk: an SKK dictionary, UTF-8 with its coding line, LF: an empty
//     okuri-ari section, then the okuri-nasi one, "よみ /単語/", the words
//     of one reading on one line in the order of the items, a word written
//     twice for one reading once; readings in ascending byte order, the
//     order skkdic-sort and skkdic-expr2 write. A word holding '/' or ';'
//     (which end a word and start a note), or starting with '(' (which SKK
//     evaluates), is written (concat "...") with \057, \073, \" and \\ for
//     '/', ';', '"' and '\'. SKK has no parts of speech.
//   - anthy: what anthy-dic-tool --load reads (dic-tool-usage.txt of
//     Debian's anthy), UTF-8, LF: "よみ 1 単語" (reading, frequency, word),
//     then "品詞 = 名詞" and the five connections a noun needs, each "= y",
//     as the usage text gives them; 人名 and 地名 need none. Debian's
//     anthy-dic-tool reads UTF-8 with or without --utf8 (and no EUC-JP),
//     and splits its lines at blanks: a word holding a blank is left out.
// Every format: an item without a reading, or whose reading holds something
// other than hiragana and ー (a sound mark that joins no kana, ・, a Latin
// letter), and an item without a word, or whose word holds a control
// character (a TAB or a line end would split the entry) or U+FFFD (a
// character without a Unicode form), is left out.

namespace velna::tools {

namespace {

constexpr char32_t kHiraganaFirst = 0x3041;  // ぁ
constexpr char32_t kHiraganaLast = 0x3096;   // ゖ
constexpr char32_t kProlongedSound = 0x30FC;  // ー
constexpr char32_t kVoicedMark = 0x309B;      // ゛
constexpr char32_t kSemiVoicedMark = 0x309C;  // ゜
constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kIdeographicSpace = "\u3000";
constexpr std::string_view kFieldSeparator = " | ";

struct PartNames {
  PartOfSpeech part;
  std::string_view name;   // --pos, Mozc
  std::string_view msIme;
  std::string_view anthy;  // empty: none
};

constexpr std::array<PartNames, 4> kParts{{
    {PartOfSpeech::Noun, "名詞", "名詞", "名詞"},
    {PartOfSpeech::ProperNoun, "固有名詞", "固有名詞", ""},
    {PartOfSpeech::PersonName, "人名", "人名", "人名"},
    {PartOfSpeech::PlaceName, "地名", "地名その他", "地名"},
}};

const PartNames& namesOf(PartOfSpeech part) {
  for (const PartNames& names : kParts) {
    if (names.part == part) return names;
  }
  return kParts.front();
}

// The connections of a noun in Anthy's personal dictionary.
constexpr std::string_view kAnthyNounLines =
    "な接続 = y\nさ接続 = y\nする接続 = y\n語幹のみで文節 = y\n格助詞接続 = y\n";

constexpr std::string_view kMsImeHeader =
    "!Microsoft IME Dictionary Tool\r\n!Version:\r\n!Format:WORDLIST\r\n"
    "!User Dictionary Name:\r\n!Output File Name:\r\n!DateTime:\r\n\r\n";
constexpr std::string_view kSkkHeader =
    ";; -*- mode: fundamental; coding: utf-8 -*-\n;; okuri-ari entries.\n"
    ";; okuri-nasi entries.\n";

std::string codeText(char32_t point) {
  std::array<char, 16> text{};
  (void)std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(point));
  return text.data();
}

bool isControl(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// The reading in hiragana without its blanks, or why there is none.
struct Reading {
  std::string text;
  std::string fault;  // "left out: ..." when the reading cannot be written
};

Reading readingOf(std::string_view halfWidth) {
  std::string kana = hiraganaReading(halfWidth);
  Reading reading;
  std::string_view rest = kana;
  while (!rest.empty()) {
    const std::size_t length = utf8Length(rest);
    const std::string_view character = rest.substr(0, length == 0 ? 1 : length);
    rest.remove_prefix(character.size());
    if (character == " " || character == kIdeographicSpace) continue;
    const char32_t point = codePoint(character);
    if (point == kVoicedMark || point == kSemiVoicedMark) {
      return {{}, "left out: its reading holds a sound mark that joins no kana"};
    }
    if ((point < kHiraganaFirst || point > kHiraganaLast) && point != kProlongedSound) {
      return {{}, "left out: its reading holds " + codeText(point) + ", which is no kana"};
    }
    reading.text += character;
  }
  if (reading.text.empty()) reading.fault = "left out: it has no reading";
  return reading;
}

// Why `word` cannot be an entry of `format`; empty when it can.
std::string wordFault(std::string_view word, DictionaryFormat format) {
  if (word.empty()) return "left out: it has no word";
  while (!word.empty()) {
    const std::size_t length = utf8Length(word);
    if (length == 0) return "left out: its word is not UTF-8";
    const char32_t point = codePoint(word.substr(0, length));
    if (isControl(point)) {
      return "left out: its word holds " + codeText(point) + ", a control character";
    }
    if (point == kReplacement) {
      return "left out: its word holds a character without a Unicode form";
    }
    if (point == ' ' && format == DictionaryFormat::Anthy) {
      return "left out: its word holds a blank, which ends a word of Anthy's";
    }
    word.remove_prefix(length);
  }
  return {};
}

// A word as SKK writes it: as it is, or (concat "...") where it holds what
// SKK reads otherwise.
std::string skkWord(std::string_view word) {
  if (word.find_first_of("/;") == std::string_view::npos && !word.starts_with("(")) {
    return std::string(word);
  }
  std::string out = "(concat \"";
  for (const char c : word) {
    switch (c) {
      case '/': out += "\\057"; break;
      case ';': out += "\\073"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + "\")";
}

// UTF-8 text (valid, as wordFault and readingOf leave it) in UTF-16LE.
std::string utf16le(std::string_view text) {
  std::string out;
  auto unit = [&out](char32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  };
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    const char32_t point = codePoint(text.substr(0, length == 0 ? 1 : length));
    text.remove_prefix(length == 0 ? 1 : length);
    if (point >= 0x10000) {
      unit(0xD800 + ((point - 0x10000) >> 10));
      unit(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      unit(point);
    }
  }
  return out;
}

// The item's fields' text joined, as a note shows it.
std::string itemText(const ExportItem& item) {
  std::string text;
  for (const ItemField& field : item.fields) {
    if (!text.empty()) text += kFieldSeparator;
    text += field.text;
  }
  return text;
}

}  // namespace

std::optional<PartOfSpeech> partOfSpeechOf(std::string_view name) {
  for (const PartNames& names : kParts) {
    if (names.name == name) return names.part;
  }
  return std::nullopt;
}

std::string_view partOfSpeechName(PartOfSpeech part) { return namesOf(part).name; }

bool holdsPartOfSpeech(DictionaryFormat format, PartOfSpeech part) {
  switch (format) {
    case DictionaryFormat::Mozc:
    case DictionaryFormat::MsIme: return true;
    case DictionaryFormat::Skk: return false;
    case DictionaryFormat::Anthy: return !namesOf(part).anthy.empty();
  }
  return false;
}

DictionaryExport::DictionaryExport(ExportWriter& out, DictionaryFormat format, PartOfSpeech part,
                                   Note note)
    : out_(out), format_(format), part_(part), note_(std::move(note)) {
  if (format_ == DictionaryFormat::MsIme) {
    out_.put("\xFF\xFE");
    out_.put(utf16le(kMsImeHeader));
  }
}

void DictionaryExport::tell(const ExportItem& item, std::string_view what) {
  ++leftOut_;
  if (note_) {
    note_("dictionary item " + std::to_string(item.number) + " (" + shownText(itemText(item)) +
          "): " + std::string(what));
  }
}

void DictionaryExport::item(const ExportItem& item) {
  if (item.mode != OrganizerMode::PrivateDictionary) return;
  const ItemField* readingField = nullptr;
  const ItemField* wordField = nullptr;
  for (const ItemField& field : item.fields) {
    if (field.kind == FieldKind::Reading && readingField == nullptr) {
      readingField = &field;
    } else if (field.kind != FieldKind::Reading && wordField == nullptr) {
      wordField = &field;
    }
  }
  if (readingField == nullptr) return tell(item, "left out: it has no reading");
  const Reading reading = readingOf(readingField->text);
  if (!reading.fault.empty()) return tell(item, reading.fault);
  if (wordField == nullptr) return tell(item, "left out: it has no word");
  if (std::string fault = wordFault(wordField->text, format_); !fault.empty()) {
    return tell(item, std::move(fault));
  }
  if (!write(reading.text, wordField->text)) {
    return tell(item, "left out: past the " + std::to_string(kSkkWords) +
                          " words an SKK export sorts");
  }
  if (item.fields.size() > 2 || item.fieldsLeftOut > 0) {
    tell(item, "written without its fields after the reading and the word");
  }
}

bool DictionaryExport::write(const std::string& reading, const std::string& word) {
  const PartNames& part = namesOf(part_);
  switch (format_) {
    case DictionaryFormat::Mozc:
      out_.put(reading + "\t" + word + "\t" + std::string(part.name) + "\t\n");
      return true;
    case DictionaryFormat::MsIme:
      out_.put(utf16le(reading + "\t" + word + "\t" + std::string(part.msIme) + "\r\n"));
      return true;
    case DictionaryFormat::Skk: {
      std::string written = skkWord(word);
      if (skkHeld_.contains({reading, written})) return true;
      if (skkHeld_.size() == kSkkWords) return false;
      skkHeld_.emplace(reading, written);
      skkWords_[reading].push_back(std::move(written));
      return true;
    }
    case DictionaryFormat::Anthy:
      out_.put(reading + " 1 " + word + "\n品詞 = " + std::string(part.anthy) + "\n");
      if (part_ == PartOfSpeech::Noun) out_.put(kAnthyNounLines);
      out_.put("\n");
      return true;
  }
  return true;
}

void DictionaryExport::finish() {
  ItemExport::finish();
  if (format_ != DictionaryFormat::Skk) return;
  out_.put(kSkkHeader);
  for (const auto& [reading, words] : skkWords_) {
    std::string line = reading + " /";
    for (const std::string& word : words) line += word + "/";
    out_.put(line + "\n");
  }
  skkWords_.clear();
  skkHeld_.clear();
}

}  // namespace velna::tools
