// Text from outside (a file name, a statement of a text file, a token from
// the line, an argument) made fit for a message on a terminal, and the one
// shape of a failure message of the programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velna {

// How many characters of an outside text a message shows before "…".
inline constexpr std::size_t kShownCharacters = 40;
// How many characters of a file name a message shows before "…".
inline constexpr std::size_t kShownPathCharacters = 100;

// `text` with nothing a terminal would act on: valid UTF-8 characters that
// print stay as they are; a control character (00-1F, 7F, U+0080-U+009F),
// a byte that is not part of valid UTF-8 and the backslash are written
// "\xHH" ("\\" for the backslash); the bidirectional controls (U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069) and U+2028/U+2029 are written
// "\u202E". After `limit` characters of `text` the rest is cut and "…"
// added. Examples: the bytes 54 45 4C 1B 5B 32 4A ("TEL", ESC, "[2J") give
// the ASCII text TEL\x1B[2J; a\b gives a\\b; the byte 82 alone gives \x82.
[[nodiscard]] std::string shownText(std::string_view text,
                                    std::size_t limit = kShownCharacters);

// The length of the valid UTF-8 character at the start of `text` (no
// overlong form, no surrogate, nothing beyond U+10FFFF); 0 when it is
// invalid or `text` is empty.
[[nodiscard]] std::size_t utf8Length(std::string_view text);
// The whole characters (as utf8Length counts them) at the start of `text`
// that fit in `bytes`.
[[nodiscard]] std::string_view wholeCharacters(std::string_view text, std::size_t bytes);

// The code point of `character`, one valid UTF-8 character as utf8Length
// measures it (a single byte stands for itself).
[[nodiscard]] char32_t codePoint(std::string_view character);
// Appends the UTF-8 form of `value` to `text` (a lone surrogate as its
// three bytes, which no codec takes).
void appendUtf8(std::string& text, char32_t value);

// `bytes` in any encoding whose other bytes print, Shift-JIS included (no
// byte of a double-byte character is a control), with each ASCII control
// byte (00-1F, 7F) written "\xHH" as shownText writes it and every other
// byte as it is: "TEL" ESC "[2J" gives TEL\x1B[2J, a\b stays a\b.
[[nodiscard]] std::string escapedControls(std::string_view bytes);

// True when shownText(text, any limit) would show `text` unchanged.
[[nodiscard]] bool showsAsItIs(std::string_view text);

// The one shape of a failure message, without a line end:
//   "PROGRAM: WHAT (DOING PATH: REASON)"
// e.g. "velna-capture: cannot read the capture (opening R.VEL: permission
// denied)". The path is shown through shownText, cut after
// kShownPathCharacters.
[[nodiscard]] std::string failureText(std::string_view program, std::string_view what,
                                      std::string_view doing, std::string_view path,
                                      std::string_view reason);

}  // namespace velna
