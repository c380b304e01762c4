/*
 * Brings codeset names to one spelling and looks them up among the Shift-JIS aliases.
 */
#include "base/text/codeset_names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velna {

std::string reducedCodesetName(std::string_view name) {
  std::string result;
  for (const char c : name) {
    if (c != '-' && c != '_') result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return result;
}

bool isShiftJisName(std::string_view name) {
  // Entries must be in reduced form: one with a hyphen or a lower-case letter could not match.
  static constexpr std::array<std::string_view, 8> kNames = {
      "SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "CSSHIFTJIS", "IBM943", "CSWINDOWS31J"};
  return std::find(kNames.begin(), kNames.end(), reducedCodesetName(name)) != kNames.end();
}

}  // namespace velna
