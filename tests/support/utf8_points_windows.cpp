/*
 * Decodes strictly to UTF-16 and joins the surrogate pairs into code points; when that fails, it
 * decodes ever longer prefixes to find the fault's offset.
 */
#include "support/utf8_points.h"

#include <windows.h>

namespace velna::testing {

namespace {

// The UTF-16 of `text`, or nothing when it is no UTF-8.
std::optional<std::wstring> decoded(std::string_view text) {
  // MultiByteToWideChar fails on a length of zero, though empty text is valid.
  if (text.empty()) return std::wstring();
  const int inSize = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), inSize, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), inSize, wide.data(), size);
  return wide;
}

}  // namespace

Utf8Points utf8Points(std::string_view text) {
  const std::optional<std::wstring> wide = decoded(text);
  if (!wide) {
    // The longest prefix that decodes ends where the fault is.
    std::size_t good = 0;
    // A prefix cut inside a character fails too, so the search runs on to the end: of 41 C3 A9 FF
    // the lengths 1 and 3 decode, which gives byte 3.
    for (std::size_t end = 1; end <= text.size(); ++end) {
      if (decoded(text.substr(0, end))) good = end;
    }
    return {{}, "not UTF-8 at byte " + std::to_string(good)};
  }
  Utf8Points result;
  for (std::size_t i = 0; i < wide->size(); ++i) {
    const char32_t unit = (*wide)[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide->size()) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; `++i` steps over the second half.
      result.points.push_back(0x10000 + ((unit - 0xD800) << 10) + ((*wide)[++i] - 0xDC00));
    } else {
      result.points.push_back(unit);
    }
  }
  return result;
}

}  // namespace velna::testing
