#include "common/record_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>

#include "backup/char_converter.h"
#include "backup/field_records.h"
#include "backup/mode_table.h"
#include "link/link_protocol.h"
#include "link/wire.h"
#include "base/text/codeset_converter.h"
#include "base/text/shown_text.h"

// One line per statement, UTF-8; blank lines and lines starting with '#'
// are ignored, and blanks around a statement or a value do not count:
//   [telephone] [memo] [dictionary] [usercharacters] [schedule] [cards]
//   [calendar]                 a mode record opening that block
//   kanji: 電手                a double-byte field (JIS X 0208 pairs)
//   reading: ﾃﾞﾝﾃ              a reading field (single-byte codes)
//   single: 03-1234-5678       a single-byte field
//   end  /  end marked         an item end (marked: attribute 80)
//   finish                     the transfer end
//   record: 01 00 00 02 00 FD  any record written out by hand
//
// Mode codes: telephone 00, memo 10, dictionary 20, usercharacters 30,
// schedule 40, cards 50, calendar 80. Field attributes: kanji 00, reading 80,
// single C0; every field record has the type 00. Byte counts and checksums
// are computed; a hand-written record is written exactly as given (two
// printable characters a token), its checksum included.
//
// Characters: a kanji field takes every character that the listing shows
// for a pair, found by running the listing's conversion backwards from the
// character's CP932 form (JIS X 0208 and CP932's extensions; both forms
// where two Unicode characters name one CP932 character, as ～ and 〜), and,
// as the pair 00 XX, the characters of a single-byte field that it lacks. A reading or single field takes the printable ASCII the
// organizer holds (not ^ _ ` { | }), half-width katakana (A1 to DF) and the
// organizer's symbols (E0 to FD: 々 〆 ※ ℡ ‥ 〒 → ← ↑ ↓ ◇ ● ○ ◆ ゎ 計 円 年
// 月 日 × ÷ ± 代 内 直 √ ヵ ヶ). A field's text is first fitted to these
// (text_fitting.h: full-width ASCII, kana typed by an input method), each
// fitted field told; a character that cannot be held is an EncodeError.

namespace velna::tools {

namespace {

// The count is one token of two hex digits, so it can state no more than FF.
constexpr int kMaxFieldBytes = 255;
// The symbol at index i of SymbolTable has the code 0xE0 + i: index 3 is E3.
constexpr int kFirstSymbolCode = 0xE0;

// The token of every byte value.
constexpr std::array<std::array<char, 2>, 256> kTokens = [] {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> tokens{};
  for (std::size_t value = 0; value < tokens.size(); ++value) {
    tokens[value] = {kDigits[value >> 4], kDigits[value & 0xF]};
  }
  return tokens;
}();

// The token of a value's low 8 bits.
const std::array<char, 2>& tokenOf(int value) {
  return kTokens[static_cast<std::size_t>(value & 0xFF)];
}

// The checksum token's value for the sum of the other tokens' values.
int checksumFor(int sum) { return (256 - sum % 256) % 256; }

// The number of characters of a record of `dataBytes` data bytes: ':' and a
// token for the count, attribute, second, type, each data byte and the
// checksum.
std::size_t recordSize(std::size_t dataBytes) { return 1 + 2 * (5 + dataBytes); }

// UTF-8 to CP932, the encoding of the listing, in which export shows every
// character; opened once per thread. It takes both forms where two Unicode
// characters name one CP932 character (～ and 〜, － and −).
CodesetConverter& toCp932() {
  thread_local CodesetConverter converter("CP932", "UTF-8");
  return converter;
}

// The rows JIS X 0208 fills (1 to 8 and 16 to 84); CP932 adds others.
bool jisX0208Row(int high) { return (high >= 0x21 && high <= 0x28) || (high >= 0x30 && high <= 0x74); }

// The organizer pair of every two Shift-JIS bytes that a pair gives in the
// listing: the listing's own conversion run backwards. Where several pairs
// give the same bytes, the JIS X 0208 one is kept.
const std::map<std::uint16_t, std::array<int, 2>>& pairsByBytes() {
  // Built once, at the first call, from some 72,000 conversions; a local static is initialized
  // safely even when several threads arrive together.
  static const std::map<std::uint16_t, std::array<int, 2>> pairs = [] {
    std::map<std::uint16_t, std::array<int, 2>> result;
    const auto add = [&result](int high, int low) {
      const std::string highToken = hexToken(high);
      const std::string lowToken = hexToken(low);
      const ShiftJisChar bytes = CharConverter::convertPair(Token(highToken), Token(lowToken));
      // A pair that the listing shows in some other length has no two-byte key and stays out of
      // the table.
      if (bytes.size() != 2) return;
      // The first byte is the high half: the bytes 88 9F give the key 0x889F. jisPair must build
      // its key in the same way.
      const auto key = static_cast<std::uint16_t>(
          static_cast<unsigned char>(bytes.bytes()[0]) << 8 | static_cast<unsigned char>(bytes.bytes()[1]));
      result.emplace(key, std::array<int, 2>{high, low});
    };
    // This pass must run first: emplace leaves an existing key alone, so the pair added first is
    // the one kept.
    for (int high = 0x21; high <= 0x7E; ++high) {
      if (!jisX0208Row(high)) continue;
      for (int low = 0x21; low <= 0x7E; ++low) add(high, low);
    }
    // Adds the pairs outside the JIS X 0208 rows; those met above change nothing. High code 00 is
    // left out because kanjiPair forms the pairs 00 XX itself from singleCode.
    for (int high = 0x01; high <= 0xFF; ++high) {
      for (int low = 0x00; low <= 0xFF; ++low) add(high, low);
    }
    return result;
  }();
  return pairs;
}

// The UTF-8 form of every symbol code that stands for a character.
const std::map<std::string, int, std::less<>>& symbolCodes() {
  // std::less<> lets singleCode search with a string_view without making a string of it.
  static const std::map<std::string, int, std::less<>> codes = [] {
    std::map<std::string, int, std::less<>> result;
    CodesetConverter fromCp932("UTF-8", "CP932");
    for (std::size_t i = 0; i < SymbolTable.size(); ++i) {
      const std::string bytes{static_cast<char>(SymbolTable[i][0]),
                              static_cast<char>(SymbolTable[i][1])};
      if (auto utf8 = fromCp932.convertAll(bytes)) {
        // Should two symbols convert to the same character, the lower code stays.
        result.emplace(*utf8, kFirstSymbolCode + static_cast<int>(i));
      }
    }
    return result;
  }();
  return codes;
}

// ASCII that a single-byte field shows as itself.
bool holdableAscii(int code) {
  return (code >= 0x20 && code <= 0x5D) || (code >= 0x61 && code <= 0x7A) || code == 0x7E;
}

// Tries ASCII, then half-width katakana, then the symbol table. ASCII that the organizer lacks is
// refused at once and never reaches the table.
std::optional<int> singleCode(std::string_view character) {
  if (character.size() == 1) {
    const int code = static_cast<unsigned char>(character[0]);
    if (holdableAscii(code)) return code;
    return std::nullopt;
  }
  const char32_t value = codePoint(character);
  // Both ranges run in the same order, so a shift is enough: U+FF71 is 0x10 past U+FF61 and gives
  // B1, and the last, U+FF9F, gives DF.
  if (value >= 0xFF61 && value <= 0xFF9F) return static_cast<int>(value - 0xFF61 + 0xA1);
  const auto& symbols = symbolCodes();
  if (auto found = symbols.find(character); found != symbols.end()) return found->second;
  return std::nullopt;
}

// The organizer pair whose listing form is this character: its CP932
// bytes, looked up in the listing's conversion.
std::optional<std::array<int, 2>> jisPair(std::string_view character) {
  const auto cp932 = toCp932().convertAll(character);
  // Half-width katakana take one byte in CP932 and so have no pair here; kanjiPair finds them
  // through singleCode.
  if (!cp932 || cp932->size() != 2) return std::nullopt;
  const auto key = static_cast<std::uint16_t>(static_cast<unsigned char>((*cp932)[0]) << 8 |
                                              static_cast<unsigned char>((*cp932)[1]));
  const auto& pairs = pairsByBytes();
  if (auto found = pairs.find(key); found != pairs.end()) return found->second;
  return std::nullopt;
}

// A JIS X 0208 pair first, then a single-byte code as the pair 00 XX, then
// a pair of CP932's extensions (the listing shows ℡ for 00 E3 and for the
// extension pair 2D 64 alike: the organizer's own code wins).
std::optional<std::array<int, 2>> kanjiPair(std::string_view character) {
  // ASCII skips the pair lookup and goes straight to its single-byte code: "A" gives 00 41.
  const std::optional<std::array<int, 2>> pair =
      character.size() > 1 ? jisPair(character) : std::nullopt;
  if (pair && jisX0208Row((*pair)[0])) return pair;
  if (auto code = singleCode(character)) return std::array<int, 2>{0x00, *code};
  // What is left is an extension pair that no single-byte code displaced, or none.
  return pair;
}

// CR counts as blank, so a line handed over with its CR still encodes. A full-width space is no
// blank here and stays part of a value.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Callers test `record` to tell success from failure; `problem` carries no line number.
struct Encoded {
  std::optional<std::string> record;  // set on success
  std::string problem;                // set on failure
};

Encoded fail(std::string problem) { return {std::nullopt, std::move(problem)}; }

Encoded encodeMode(std::string_view name) {
  const ModeRow* row = modeRowNamed(name);
  if (!row) return fail("unknown block [" + shownText(name) + "]");
  return {buildRecord(wire::kPlainAttribute, wire::kTypeModeValue, {hexValue(row->code)}), {}};
}

Encoded encodeField(FieldKind kind, std::string_view value) {
  const bool kanji = kind == FieldKind::Kanji;
  std::vector<int> data;
  while (!value.empty()) {
    const std::size_t length = utf8Length(value);
    const std::string_view character = value.substr(0, length);
    value.remove_prefix(length);
    if (kanji) {
      const auto pair = kanjiPair(character);
      data.insert(data.end(), pair->begin(), pair->end());
    } else {
      data.push_back(*singleCode(character));
    }
  }
  if (static_cast<int>(data.size()) > kMaxFieldBytes) {
    return fail("the field needs " + std::to_string(data.size()) + " bytes, at most " +
                std::to_string(kMaxFieldBytes) + " fit in a record");
  }
  return {buildRecord(firstAttributeOf(kind), wire::kTypeFieldValue, data), {}};
}

// Joins the tokens behind a ':' without checking their count or checksum, so a deliberately wrong
// record can be written. "01 00 00 02 00 FD" becomes ":0100000200FD".
Encoded encodeHandWritten(std::string_view tokens) {
  std::string record = ":";
  std::size_t count = 0;
  while (!(tokens = trim(tokens)).empty()) {
    const std::size_t end = tokens.find_first_of(" \t");
    const std::string_view token = tokens.substr(0, end);
    tokens.remove_prefix(token.size());
    // Bytes of non-ASCII characters fail this test whether char is signed (below 0x20) or unsigned
    // (above 0x7F).
    const bool printable = token.size() == 2 && token[0] > 0x20 && token[0] < 0x7F &&
                           token[1] > 0x20 && token[1] < 0x7F;
    if (!printable) return fail("record token '" + shownText(token) + "' is not two characters");
    record += token;
    ++count;
  }
  if (count == 0) return fail("the record has no tokens");
  return {record, {}};
}

// The field kind a statement's keyword names.
std::optional<FieldKind> fieldKeyword(std::string_view keyword) {
  if (keyword == "kanji") return FieldKind::Kanji;
  if (keyword == "reading") return FieldKind::Reading;
  if (keyword == "single") return FieldKind::SingleByte;
  return std::nullopt;
}

Encoded encodeStatement(std::string_view line) {
  if (line.front() == '[') {
    if (line.back() != ']') return fail("a block line ends with ']'");
    return encodeMode(trim(line.substr(1, line.size() - 2)));
  }
  if (line == "end") return {buildRecord(wire::kPlainAttribute, wire::kTypeItemEndValue, {}), {}};
  if (line == "end marked") return {buildRecord(wire::kMarkedAttributeFirst, wire::kTypeItemEndValue, {}), {}};
  if (line == "finish") return {buildRecord(wire::kPlainAttribute, wire::kTypeTransferEndValue, {}), {}};
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view keyword = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (keyword == "record") return encodeHandWritten(value);
  }
  return fail("unknown statement '" + shownText(line) + "'");
}

}  // namespace


std::optional<int> singleByteCodeOf(std::string_view character) { return singleCode(character); }

std::optional<std::array<int, 2>> doubleByteCodeOf(std::string_view character) {
  return kanjiPair(character);
}

std::string hexToken(int value) {
  const std::array<char, 2>& token = tokenOf(value);
  return {token[0], token[1]};
}

void buildRecordInto(std::string& out, int attribute, int type, const std::vector<int>& data) {
  out.resize(recordSize(data.size()));
  char* at = out.data();
  const auto token = [&at](int value) {
    const std::array<char, 2>& chars = tokenOf(value);
    *at++ = chars[0];
    *at++ = chars[1];
  };
  const int count = static_cast<int>(data.size());
  int sum = count + attribute + type;
  *at++ = ':';
  token(count);
  token(attribute);
  token(0);
  token(type);
  for (const int byte : data) {
    token(byte);
    sum += byte;
  }
  token(checksumFor(sum));
}

bool isBuiltRecord(std::string_view record, int attribute, int type,
                   const std::vector<int>& data) {
  if (record.size() != recordSize(data.size()) || record[0] != ':') return false;
  std::size_t at = 1;
  const auto token = [&record, &at](int value) {
    const std::array<char, 2>& chars = tokenOf(value);
    const bool same = record[at] == chars[0] && record[at + 1] == chars[1];
    at += 2;
    return same;
  };
  const int count = static_cast<int>(data.size());
  int sum = count + attribute + type;
  if (!token(count) || !token(attribute) || !token(0) || !token(type)) return false;
  for (const int byte : data) {
    if (!token(byte)) return false;
    sum += byte;
  }
  return token(checksumFor(sum));
}

std::string buildRecord(int attribute, int type, const std::vector<int>& data) {
  std::string record;
  buildRecordInto(record, attribute, type, data);
  return record;
}

std::optional<EncodeError> RecordTextEncoder::addLine(std::string_view line, std::string& out) {
  ++line_;
  const std::string_view statement = trim(line);
  if (statement.empty() || statement.front() == '#') return std::nullopt;
  const std::size_t colon = statement.find(':');
  const std::optional<FieldKind> kind =
      colon == std::string_view::npos ? std::nullopt : fieldKeyword(trim(statement.substr(0, colon)));
  Encoded encoded;
  if (kind) {
    const std::string_view value = trim(statement.substr(colon + 1));
    const FittedText fit = fitText(*kind, value);
    if (fit.refusal) return EncodeError{line_, itemPlace() + ": " + fit.refusal->reason};
    encoded = encodeField(*kind, fit.text);
    if (encoded.record) addItemText(itemText_, fit.text);
    if (encoded.record && !fit.changes.empty() && fitted_) {
      fitted_(FittedField{line_, itemPlace(), *kind, std::string(value), fit.text, fit.changes.size()});
    }
    if (!encoded.record) encoded.problem = itemPlace() + ": " + encoded.problem;
  } else {
    encoded = encodeStatement(statement);
    if (statement.front() == '[' && encoded.record) {
      block_ = std::string(trim(statement.substr(1, statement.size() - 2)));
      item_ = 1;
      itemText_.clear();
    }
    if (statement == "end" || statement == "end marked") {
      if (ended_) ended_(EndedItem{line_, block_, itemPlace(), itemText_});
      itemText_.clear();
      ++item_;
    }
  }
  if (!encoded.record) return EncodeError{line_, std::move(encoded.problem)};
  appendRecord(*encoded.record, out);
  return std::nullopt;
}

std::optional<EncodeError> RecordTextEncoder::finish(std::string&) { return std::nullopt; }

void RecordTextEncoder::endTransfer(std::string& out) {
  appendRecord(buildRecord(wire::kPlainAttribute, wire::kTypeTransferEndValue, {}), out);
}

void addItemText(std::string& itemText, std::string_view field) {
  if (field.empty() || itemText.size() >= kEndedItemBytes) return;
  if (!itemText.empty()) itemText += ' ';
  itemText += wholeCharacters(field, kEndedItemBytes - itemText.size());
}

std::string RecordTextEncoder::itemPlace() const {
  std::string place = "item " + std::to_string(item_);
  if (!block_.empty()) place += " of [" + block_ + "]";
  return place;
}

void RecordTextEncoder::appendRecord(const std::string& record, std::string& out) {
  // The line end goes before each record but the first, so none trails the stream. A flag decides,
  // not whether `out` is empty, so the caller may empty `out` between lines.
  if (wroteRecord_) out += "\r\n";
  out += record;
  wroteRecord_ = true;
}

}  // namespace velna::tools
