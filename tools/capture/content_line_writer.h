// What the vCard and iCalendar exports write their content lines with: the
// folding of a line, the blanks trimmed from a value and the category of a
// marked item (which the vCard import reads back).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velna::tools {

// The category a marked item stands in (CATEGORIES:マーク付).
inline constexpr std::string_view kMarkedCategory = "マーク付";

// `line` with its line end (CR LF), folded after at most 75 bytes: CR LF and
// one blank before the byte that would pass them, never inside a character
// (a byte that starts no UTF-8 character counts as one).
[[nodiscard]] std::string foldedContentLine(std::string_view line);

// The length of the blank that starts `text`: an ASCII blank (1) or U+3000
// (3); 0 when it starts with neither.
[[nodiscard]] std::size_t blankAt(std::string_view text);

// `text` without the ASCII and ideographic (U+3000) blanks at its ends.
[[nodiscard]] std::string_view trimmedBlanks(std::string_view text);

}  // namespace velna::tools
