// The readable text format of organizer data, and its encoder into the
// organizer's record stream (the content of a .VEL capture).
//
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
// 月 日 × ÷ ± 代 内 直 √ ヵ ヶ). Anything else is an EncodeError.
//
// The stream: the records, each as ':' and uppercase hex tokens, separated
// by CR LF as the organizer's line output has them; nothing before the first
// record or after the last.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velna::tools {

// The token of a byte value (its low 8 bits): two uppercase hex characters.
[[nodiscard]] std::string hexToken(int value);

// One record as the stream holds it, without a line end: ':' and the tokens
// of the count (the number of data bytes), the attribute, a second byte 00,
// the type and the data, then the checksum that makes the sum a multiple of
// 256.
[[nodiscard]] std::string buildRecord(int attribute, int type, const std::vector<int>& data);
// The same record written into `out` (replacing what it held).
void buildRecordInto(std::string& out, int attribute, int type, const std::vector<int>& data);
// True when `record` is exactly what buildRecord(attribute, type, data)
// gives; nothing is built.
[[nodiscard]] bool isBuiltRecord(std::string_view record, int attribute, int type,
                                 const std::vector<int>& data);


// The organizer's code for one UTF-8 character in a reading or single field,
// as the encoder writes it; none when the character has none.
[[nodiscard]] std::optional<int> singleByteCodeOf(std::string_view character);

// The high and low code for one UTF-8 character in a kanji field, as the
// encoder writes it; none when the character has none.
[[nodiscard]] std::optional<std::array<int, 2>> doubleByteCodeOf(std::string_view character);

struct EncodeError {
  int line = 0;        // 1-based line number in the text
  std::string reason;  // English, e.g. "character 'Ω' has no organizer code"
};

// Encodes line by line, so that memory does not grow with the text.
class RecordTextEncoder {
 public:
  // Encodes one line (without its line end) and appends the records to
  // `out`. Line numbers count the calls.
  [[nodiscard]] std::optional<EncodeError> addLine(std::string_view line, std::string& out);
  // Ends the text; appends whatever the end requires (nothing at present).
  [[nodiscard]] std::optional<EncodeError> finish(std::string& out);

 private:
  void appendRecord(const std::string& record, std::string& out);

  int line_ = 0;
  bool wroteRecord_ = false;
};

}  // namespace velna::tools
