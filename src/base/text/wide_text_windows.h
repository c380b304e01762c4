// Windows only: the program's texts at the edge of the W functions, which
// take and give UTF-16. Shift-JIS converts as the text codec converts it
// (code page 932 as iconv's CP932 has it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna {

// Shift-JIS text in UTF-16; a byte sequence that is no CP932 character
// becomes U+FFFD, as TextCodec::toOutside makes it.
[[nodiscard]] std::wstring wideFromShiftJis(std::string_view shiftJis);
// UTF-16 text in Shift-JIS; nullopt when a character has no CP932 form or
// the text is no valid UTF-16 (a lone surrogate).
[[nodiscard]] std::optional<std::string> shiftJisFromWide(std::wstring_view wide);

// UTF-16 text in UTF-8; a lone surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8FromWide(std::wstring_view wide);
// UTF-8 text in UTF-16; a byte sequence that is no UTF-8 becomes U+FFFD.
[[nodiscard]] std::wstring wideFromUtf8(std::string_view utf8);
// UTF-8 text in UTF-16; nullopt when it is no valid UTF-8.
[[nodiscard]] std::optional<std::wstring> wideFromValidUtf8(std::string_view utf8);

}  // namespace velna
