// How Shift-JIS text divides into character units: the one place that says
// which bytes lead a double-byte character, so that the console, the text
// codec and the tools' files all cut text alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace velna::sjis {

// The first byte of a double-byte character (81-9F, E0-FC).
[[nodiscard]] constexpr bool isLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// C0 controls and DEL.
[[nodiscard]] constexpr bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// A byte that may follow a lead byte in a valid character (40-7E, 80-FC).
[[nodiscard]] constexpr bool isTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The length of the unit that starts at `pos` (REQUIRES pos < text.size()):
// 2 for a lead byte and the byte after it, whatever that byte is, so that a
// trail byte is never taken for a comma, a blank or a quotation mark; 1 for
// anything else, and for a lead byte at the end or before a control byte.
[[nodiscard]] constexpr std::size_t unitLength(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (!isLeadByte(byte) || pos + 1 >= text.size()) return 1;
  return isControl(static_cast<unsigned char>(text[pos + 1])) ? 1 : 2;
}

// True for a unit that is a character by its form: an ASCII or half-width
// katakana byte, or a lead byte with a proper trail byte.
[[nodiscard]] constexpr bool wellFormed(std::string_view unit) {
  const auto first = static_cast<unsigned char>(unit[0]);
  if (unit.size() == 2) return isLeadByte(first) && isTrailByte(static_cast<unsigned char>(unit[1]));
  return first < 0x80 || (first >= 0xA1 && first <= 0xDF);
}

}  // namespace velna::sjis
