// The organizer's character codes turned into Shift-JIS bytes for the listing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/link_protocol.h"

namespace velna {

// The symbols of the organizer codes E0 to FF, in code order: two Shift-JIS
// bytes each, lead byte first.
extern const std::array<std::array<unsigned char, 2>, 32> SymbolTable;

// The bytes one organizer character becomes, one to four, held by value. It
// reads as its bytes; a view of it lives as long as the value.
class alignas(8) ShiftJisChar {
 public:
  constexpr ShiftJisChar() = default;
  constexpr explicit ShiftJisChar(char byte) : bytes_{byte}, size_(1) {}
  constexpr ShiftJisChar(char lead, char trail) : bytes_{lead, trail}, size_(2) {}

  [[nodiscard]] std::string_view bytes() const { return {bytes_.data(), size_}; }
  // All four places, of which the first size() hold the bytes.
  [[nodiscard]] const std::array<char, 4>& places() const { return bytes_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  operator std::string_view() const { return bytes(); }
  // REQUIRES: four bytes at most together.
  constexpr ShiftJisChar& operator+=(const ShiftJisChar& more) {
    for (std::size_t i = 0; i < more.size_; ++i) bytes_[size_ + i] = more.bytes_[i];
    size_ = static_cast<std::uint8_t>(size_ + more.size_);
    return *this;
  }

 private:
  std::array<char, 4> bytes_{};
  std::uint8_t size_ = 0;
};

namespace detail {
inline constexpr ShiftJisChar kBlank(' ');
// A token's value lies from -15 to FF; the tables start at -15.
inline constexpr int kLowestValue = -15;
inline constexpr int kHighestValue = 0xFF;
inline constexpr std::size_t kValueCount = kHighestValue - kLowestValue + 1;
// Where a token's value (from -15 to FF) lies in the tables that start at
// -15.
[[nodiscard]] constexpr std::size_t valueIndex(int value) {
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(value) - kLowestValue);
}
// convertSingle of every token value.
extern const std::array<ShiftJisChar, kValueCount> kSingleCodes;
// The first and the second value of the JIS X 0208 to Shift-JIS arithmetic
// for every high value, and for every low value after an even or an odd
// high value.
struct PairValues {
  std::array<std::int16_t, kValueCount> first;
  std::array<std::array<std::int16_t, kValueCount>, 2> second;
};
extern const PairValues kPairValues;
// The bytes for values of which one at least lies outside 0 to FF.
[[nodiscard]] ShiftJisChar beyondBytes(int first, int second);
}  // namespace detail

class CharConverter {
 public:
  // One single-byte organizer code (a token value): a blank for the blank
  // ranges and for negative codes, the SymbolTable entry for E0 to FF, the
  // byte itself otherwise. Never a line end.
  [[nodiscard]] static ShiftJisChar convertSingle(int code) {
    if (code < detail::kLowestValue || code > detail::kHighestValue) return detail::kBlank;
    return convertTokenValue(code);
  }
  // The same for a token's value (hexValue of a token), looked up at once.
  // REQUIRES: -15 <= value <= FF.
  [[nodiscard]] static ShiftJisChar convertTokenValue(int value) {
    return detail::kSingleCodes[detail::valueIndex(value)];
  }
  // One double-byte character from its two tokens as received. "00" "0A" and
  // "00" "0D" give a blank; a high token "00" gives convertSingle of the low
  // value; otherwise the JIS X 0208 to Shift-JIS arithmetic, negative values
  // included ("30" "-F" gives 88 6F, "-1" "41" gives 70 60); a computed
  // value below 0 is a blank. Never a line end.
  [[nodiscard]] static ShiftJisChar convertPair(Token high, Token low) {
    return convertPair(high, hexValue(high), low, hexValue(low));
  }
  // The same for tokens whose values (hexValue) are known already.
  [[nodiscard]] static ShiftJisChar convertPair(Token high, int highValue, Token low,
                                                int lowValue) {
    if (high == "00") return low == "0A" || low == "0D" ? detail::kBlank : convertSingle(lowValue);
    const int first = detail::kPairValues.first[detail::valueIndex(highValue)];
    const int second =
        detail::kPairValues.second[highValue % 2 == 0 ? 0 : 1][detail::valueIndex(lowValue)];
    if (static_cast<unsigned>(first) > 0xFF || static_cast<unsigned>(second) > 0xFF) {
      return detail::beyondBytes(first, second);
    }
    return {static_cast<char>(first), static_cast<char>(second)};
  }
};

}  // namespace velna
