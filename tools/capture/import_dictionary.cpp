/*
 * Reads an input method's dictionary into items, one for each usable pair of reading and word.
 * readDictionary brings the whole text to UTF-8, cuts it into lines and hands each to the reader
 * of its format, which picks out the pair and passes it to DictionaryReader::entry. A wrong
 * encoding refuses the whole file, while an unusable line or entry is left out with a note and
 * reading goes on. Lines and their parts are views into the converted text, which must outlive the
 * loop.
 */
#include "capture/import_dictionary.h"

#include <optional>
#include <string>
#include <vector>

#include "base/text/codeset_converter.h"
#include "base/text/shown_text.h"
#include "capture/content_lines.h"
#include "capture/output_files.h"

namespace velna::tools {

namespace {

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// UTF-16LE as UTF-8; a lone surrogate or an odd last byte as U+FFFD.
std::string fromUtf16(std::string_view bytes) {
  std::string out;
  // Each byte goes through unsigned char first; a plain char of 0x80 or more could be negative and
  // would spill ones into the upper bits.
  const auto unit = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    char32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
        unit(at + 2) <= 0xDFFF) {
      // A high and a low surrogate make one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The extra step of two skips the low half, which would otherwise be read
      // again as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  if (bytes.size() % 2 != 0) appendUtf8(out, 0xFFFD);
  return out;
}

// The text as UTF-8: UTF-16LE after its mark for Microsoft IME, UTF-8 or
// else EUC-JP for SKK, UTF-8 for the others; none when it is not.
std::optional<std::string> utf8Text(std::string_view text, InputFormat format) {
  if (format == InputFormat::Msime) {
    if (!text.starts_with(kUtf16Mark)) return std::nullopt;
    return fromUtf16(text.substr(kUtf16Mark.size()));
  }
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // UTF-8 is tried first, so EUC-JP is considered only for an SKK file that is not valid UTF-8.
  if (isUtf8(text)) return std::string(text);
  if (format != InputFormat::Skk) return std::nullopt;
  CodesetConverter euc("UTF-8", "EUC-JP");
  return euc.convertAll(text);
}

// Gives at least one part, and empty parts are kept: "a\n" split at the line end gives "a" and "".
// The parts point into `text` and own nothing.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// An SKK word written (concat "..."), its octal escapes read; any other word
// as it is.
std::string skkWord(std::string_view word) {
  constexpr std::string_view kConcat = "(concat \"";
  if (!word.starts_with(kConcat) || !word.ends_with("\")")) return std::string(word);
  word = word.substr(kConcat.size(), word.size() - kConcat.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // A backslash before three octal digits is one byte: \057 is 5 * 8 + 7 = 47, a slash. Before
    // anything else it yields the next character as it stands, and as the last character it is
    // kept itself.
    if (word[i] != '\\' || i + 1 == word.size()) {
      out += word[i];
    } else if (i + 3 < word.size() && word[i + 1] >= '0' && word[i + 1] <= '7' &&
               word[i + 2] >= '0' && word[i + 2] <= '7' && word[i + 3] >= '0' &&
               word[i + 3] <= '7') {
      out += static_cast<char>((word[i + 1] - '0') * 64 + (word[i + 2] - '0') * 8 +
                               (word[i + 3] - '0'));
      i += 3;
    } else {
      out += word[++i];
    }
  }
  return out;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Gathers the entries of one file into `read`. It keeps references, so the note function and the
// result must outlive it.
class DictionaryReader {
 public:
  DictionaryReader(const ImportNote& note, ImportRead& read) : note_(note), read_(read) {}

  // One entry: an item of its reading and word, unless nothing is left.
  void entry(int line, std::string_view reading, std::string_view word) {
    ImportedItem item;
    item.mode = OrganizerMode::PrivateDictionary;
    item.line = line;
    // Counted before any test, so entries left out use up a number too, and the numbers in notes
    // follow the file's order.
    const std::string who = "entry " + std::to_string(++entries_) + " (" + shownText(word) + ")";
    (void)addField(item, FieldKind::Reading, reading, "reading", who, line, note_);
    // The number of fields tells whether addField kept anything: none means the reading was lost,
    // and below, fewer than two means the word was. This holds only while the reading is added
    // first.
    if (item.fields.empty()) {
      note_(line, who + ": left out (no reading the organizer holds)");
      return;
    }
    (void)addField(item, FieldKind::Kanji, word, "word", who, line, note_);
    if (item.fields.size() < 2) {
      note_(line, who + ": left out (no word the organizer holds)");
      return;
    }
    read_.items.push_back(std::move(item));
  }

  void lineLeftOut(int line, std::string_view why) {
    note_(line, "the line is left out (" + std::string(why) + ")");
  }

 private:
  const ImportNote& note_;
  ImportRead& read_;
  int entries_ = 0;
};

// Serves both tabbed formats, which differ here in their comment character. Columns after the
// second are ignored.
void readTabbed(DictionaryReader& reader, int number, std::string_view line, char comment) {
  if (line.empty() || line.front() == comment) return;
  const std::vector<std::string_view> fields = split(line, '\t');
  if (fields.size() < 2) return reader.lineLeftOut(number, "no tab between a reading and a word");
  reader.entry(number, fields[0], fields[1]);
}

void readSkk(DictionaryReader& reader, int number, std::string_view line) {
  if (line.empty() || line.front() == ';') return;
  const std::size_t blank = line.find(" /");
  if (blank == std::string_view::npos || line.back() != '/') {
    return reader.lineLeftOut(number, "not \"reading /word/\"");
  }
  const std::string_view reading = line.substr(0, blank);
  // An okuri-ari reading is kana with a Latin letter at its end, as in "おくr". A reading that also
  // starts with a letter, such as "abc", is an ordinary one and passes.
  if (!reading.empty() && isLetter(reading.back()) && !isLetter(reading.front())) {
    return reader.lineLeftOut(number, "an okuri-ari entry");
  }
  const std::string_view words = line.substr(blank + 2, line.size() - blank - 3);
  // One line may give several entries, all with the same line number. The cuts at '/' and at ';',
  // which starts an annotation, come before skkWord reads the escapes, so a slash written \057
  // stays inside its word.
  for (const std::string_view candidate : split(words, '/')) {
    const std::string_view word = candidate.substr(0, candidate.find(';'));
    if (!word.empty()) reader.entry(number, reading, skkWord(word));
  }
}

// Anthy: "reading frequency word" opens an entry; the lines after it up to
// a blank one are its parameters.
void readAnthy(DictionaryReader& reader, int number, std::string_view line, bool& inEntry) {
  if (line.empty()) {
    inEntry = false;
    return;
  }
  if (line.front() == '#' || inEntry) return;
  const std::size_t first = line.find(' ');
  // The first blank ends the reading and the second the frequency; everything after that is the
  // word, further blanks included. With no first blank, npos is passed on and the test below
  // catches both cases.
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos)
    return reader.lineLeftOut(number, "not \"reading frequency word\"");
  // Set only for a line of the right shape, so after a malformed one the next line is tried as an
  // entry again.
  inEntry = true;
  reader.entry(number, line.substr(0, first), line.substr(second + 1));
}

}  // namespace

ImportRead readDictionary(std::string_view bytes, InputFormat format, const ImportNote& note) {
  ImportRead read;
  const std::optional<std::string> text = utf8Text(bytes, format);
  if (!text) {
    read.refusal =
        EncodeError{1, format == InputFormat::Msime ? "not UTF-16LE after its byte-order mark FF FE"
                       : format == InputFormat::Skk ? "neither UTF-8 nor EUC-JP"
                                                    : "not UTF-8"};
    return read;
  }
  DictionaryReader reader(note, read);
  bool inEntry = false;
  int number = 0;
  // Lines count from 1, skipped ones included, so the notes match the file. The split is at '\n',
  // and the '\r' of a CR LF ending is taken off before the length is tested.
  for (std::string_view line : split(*text, '\n')) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kLongestContentLine) {
      reader.lineLeftOut(number, "longer than " + std::to_string(kLongestContentLine) + " bytes");
      // Skips the format's reader as well, so an overlong line leaves inEntry as it was.
      continue;
    }
    switch (format) {
      case InputFormat::Mozc: readTabbed(reader, number, line, '#'); break;
      case InputFormat::Msime: readTabbed(reader, number, line, '!'); break;
      case InputFormat::Skk: readSkk(reader, number, line); break;
      case InputFormat::Anthy: readAnthy(reader, number, line, inEntry); break;
      default: break;
    }
  }
  return read;
}

}  // namespace velna::tools
