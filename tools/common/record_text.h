// The readable text format of organizer data, and its encoder into the
// organizer's record stream (the content of a .VEL capture).
//
// One line per statement, UTF-8; blank lines and lines starting with '#'
// are ignored:
//   [telephone] [memo] [dictionary] [usercharacters] [schedule] [cards]
//   [calendar]                 a mode record opening that block
//   kanji: 電手                a double-byte field (JIS X 0208 pairs)
//   reading: ﾃﾞﾝﾃ              a reading field (single-byte codes)
//   single: 03-1234-5678       a single-byte field
//   end  /  end marked         an item end (marked: attribute 80)
//   finish                     the transfer end
//   record: 01 00 00 02 00 FD  any record written out by hand
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna::tools {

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
  int line_ = 0;
};

}  // namespace velna::tools
