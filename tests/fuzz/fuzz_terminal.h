// What the fuzz targets require of a line the tools write for a terminal.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/text/shown_text.h"

namespace velna::fuzz {

// True when no character of `text` would act on a terminal: valid UTF-8
// throughout, no control character (C0, 7F, C1), no bidirectional control
// (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and no U+2028/U+2029.
inline bool quiet(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = velna::utf8Length(text);
    if (length == 0) return false;
    const char32_t c = velna::codePoint(text.substr(0, length));
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069)) {
      return false;
    }
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace velna::fuzz
