// The console's and the file system's encoding edge. Inside, every text is
// Shift-JIS (code page 932, iconv's CP932: 81 7C is U+FF0D); outside, the
// locale's codeset rules: UTF-8 in practice (the plain C/POSIX locale counts
// as UTF-8), Shift-JIS itself (passed through unchanged), or any other
// codeset iconv knows (through the CodesetConverter).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velna {

class TextCodec {
 public:
  // The codec of the current locale (setlocale(LC_ALL, "") must have run).
  // A codeset iconv cannot convert to counts as UTF-8. On Windows always
  // UTF-8: the outside bytes there are UTF-8 whatever the code pages.
  [[nodiscard]] static TextCodec forLocale();
  // A codec that converts between CP932 and UTF-8 (for tests and tools).
  [[nodiscard]] static TextCodec utf8();
  // A codec that passes Shift-JIS through unchanged.
  [[nodiscard]] static TextCodec shiftJis();
  // A codec for the outside codeset `codeset` as iconv names it, whether
  // or not iconv can convert it (see available).
  [[nodiscard]] static TextCodec forCodeset(std::string codeset);
  // The iconv codeset that forLocale converts with for a locale's codeset:
  // EUC-JP-MS for EUC-JP (which lacks characters CP932 has), else the same.
  [[nodiscard]] static std::string converterFor(const std::string& localeCodeset);

  // True when iconv can convert between CP932 and the outside encoding both
  // ways; false where its CP932 converter is missing (a system without
  // glibc's gconv modules). Always true when passThrough().
  [[nodiscard]] bool available() const;

  // True when the outside encoding is Shift-JIS itself.
  [[nodiscard]] bool passThrough() const { return passThrough_; }
  // True when the outside encoding is UTF-8.
  [[nodiscard]] bool utf8Outside() const { return codeset_ == "UTF-8"; }

  // Shift-JIS text in the outside encoding. A byte sequence that is no
  // CP932 character (such as 85 3F: a lead byte and the byte after it form
  // one unit unless that byte is a control character) becomes U+FFFD, or
  // '?' where the outside has no U+FFFD. Passed through unchanged when
  // passThrough().
  [[nodiscard]] std::string toOutside(std::string_view shiftJis) const;
  // Outside text in Shift-JIS; nullopt when a character has no CP932 form
  // or the input is not valid in the outside encoding. Passed through
  // unchanged when passThrough().
  [[nodiscard]] std::optional<std::string> toShiftJis(std::string_view outside) const;

 private:
  struct Converters;
  TextCodec(bool passThrough, std::string codeset);
  bool passThrough_;
  std::string codeset_;  // iconv's name of the outside codeset
  // Opened once and kept for the codec's life (copies share them); each
  // conversion starts from the initial state.
  std::shared_ptr<Converters> converters_;
};

}  // namespace velna
