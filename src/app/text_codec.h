// The console's and the file system's encoding edge. Inside, every text is
// Shift-JIS (code page 932); outside, the locale's codeset rules: UTF-8 in
// practice (the plain C/POSIX locale counts as UTF-8), or Shift-JIS itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna {

class TextCodec {
 public:
  // The codec of the current locale (setlocale(LC_ALL, "") must have run).
  [[nodiscard]] static TextCodec forLocale();
  // A codec that converts between CP932 and UTF-8 (for tests and tools).
  [[nodiscard]] static TextCodec utf8();
  // A codec that passes Shift-JIS through unchanged.
  [[nodiscard]] static TextCodec shiftJis();

  // True when the outside encoding is Shift-JIS itself.
  [[nodiscard]] bool passThrough() const { return passThrough_; }

  // Shift-JIS text in the outside encoding. A byte sequence that is no
  // CP932 character (such as 85 3F) becomes U+FFFD (or '?' without UTF-8).
  [[nodiscard]] std::string toOutside(std::string_view shiftJis) const;
  // Outside text in Shift-JIS; nullopt when a character has no CP932 form
  // or the input is not valid in the outside encoding.
  [[nodiscard]] std::optional<std::string> toShiftJis(std::string_view outside) const;

 private:
  explicit TextCodec(bool passThrough) : passThrough_(passThrough) {}
  bool passThrough_;
};

}  // namespace velna
