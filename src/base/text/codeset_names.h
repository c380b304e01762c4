// Names of codesets as the locale and iconv give them, compared as iconv
// compares them: "Shift_JIS", "shift-jis" and "SJIS" all name Shift-JIS.
#pragma once

#include <string>
#include <string_view>

namespace velna {

// `name` reduced for comparison: upper case, without '-' and '_'
// ("euc-jp" gives "EUCJP").
[[nodiscard]] std::string reducedCodesetName(std::string_view name);

// True for the names of Shift-JIS and code page 932 ("CP932", "SJIS",
// "Windows-31J", ...): the program's own inside encoding.
[[nodiscard]] bool isShiftJisName(std::string_view name);

}  // namespace velna
