// One conversion between two codesets as iconv names them ("UTF-8",
// "CP932", "EUC-JP"). This is the program's only user of iconv: the text
// codec converts through it, and so do the tools' character tables. On
// Windows it converts through the system's code pages instead, knowing
// UTF-8, CP932 (and its other names) and EUC-JP (its JIS X 0208 and
// half-width katakana, without JIS X 0212), and CP932 there converts as
// iconv's CP932 does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velna {

class CodesetConverter {
 public:
  // Opens the conversion from `from` to `to` once, for the converter's life;
  // see ok() for whether iconv knows it.
  CodesetConverter(const std::string& to, const std::string& from);
  ~CodesetConverter();
  CodesetConverter(const CodesetConverter&) = delete;
  CodesetConverter& operator=(const CodesetConverter&) = delete;

  // False when iconv cannot convert between the two codesets; every
  // conversion then gives nothing.
  [[nodiscard]] bool ok() const;

  // Converts as much of `in` as it can, from the initial state, appending to
  // `out`. Returns the number of bytes of `in` consumed; fewer than all
  // means the character at that point has no form in the target codeset,
  // is not valid in the source codeset, or is cut off.
  std::size_t convert(std::string_view in, std::string& out);

  // `in` converted whole; nullopt when convert() would stop short of its
  // end (or !ok()).
  [[nodiscard]] std::optional<std::string> convertAll(std::string_view in);

 private:
  void* cd_;  // the platform's conversion (an iconv_t), kept out of the header
};

}  // namespace velna
