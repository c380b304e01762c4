/*
 * Converts the whole text with one iconv call and puts each four-byte unit together again, or
 * reports how far iconv came.
 */
#include "support/utf8_points.h"

#include <iconv.h>

namespace velna::testing {

Utf8Points utf8Points(std::string_view text) {
  const iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
  if (decoder == reinterpret_cast<iconv_t>(-1)) return {{}, "no UTF-8 decoder"};
  // A code point takes at least one byte of UTF-8 and four of UTF-32, so this is enough.
  std::string units(4 * text.size(), '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* out = units.data();
  std::size_t outLeft = units.size();
  const std::size_t converted = iconv(decoder, &in, &inLeft, &out, &outLeft);
  iconv_close(decoder);
  if (converted == static_cast<std::size_t>(-1)) {
    // iconv stops at the start of the faulty sequence: of 5 bytes with 3 left, the fault is at 2.
    return {{}, "not UTF-8 at byte " + std::to_string(text.size() - inLeft)};
  }
  Utf8Points decoded;
  for (std::size_t at = 0; at + 4 <= units.size() - outLeft; at += 4) {
    char32_t point = 0;
    // From the highest byte down: AC 20 00 00 gives 0x20AC.
    for (int i = 3; i >= 0; --i) point = point << 8 | static_cast<unsigned char>(units[at + i]);
    decoded.points.push_back(point);
  }
  return decoded;
}

}  // namespace velna::testing
