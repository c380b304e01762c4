// What both directions of the link and the organizer share of the record
// format: tokens and their values, record headers and types, the running
// checksum. The reading of a backup's records is the backup's own
// (backup/record_reader.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/wire.h"

namespace velna {

// A token as received: two characters, held by value. It reads as a text of
// two characters; a view of it lives as long as the token.
class Token {
 public:
  Token() = default;
  constexpr Token(char first, char last) : chars_{first, last} {}
  // REQUIRES: `text` has two characters.
  constexpr explicit Token(std::string_view text) : Token(text[0], text[1]) {}
  [[nodiscard]] std::string_view text() const { return {chars_.data(), chars_.size()}; }
  operator std::string_view() const { return text(); }
  [[nodiscard]] constexpr char first() const { return chars_[0]; }
  [[nodiscard]] constexpr char last() const { return chars_[1]; }
  // Both characters as one number, the first as its low byte: tokens are
  // equal exactly when their codes are.
  [[nodiscard]] constexpr std::uint16_t code() const {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(chars_[0]) |
                                      static_cast<unsigned char>(chars_[1]) << 8);
  }
  friend bool operator==(const Token& token, std::string_view text) { return token.text() == text; }
  friend bool operator==(const Token&, const Token&) = default;

 private:
  std::array<char, 2> chars_{};
};

namespace detail {
// The value of each character as a hex digit, -1 for any other character.
inline constexpr std::array<signed char, 256> kHexDigits = [] {
  std::array<signed char, 256> digits{};
  for (int c = 0; c < 256; ++c) {
    digits[static_cast<std::size_t>(c)] =
        static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                        : -1);
  }
  return digits;
}();
// hexValue of every two-character token, by its code.
inline constexpr std::size_t kTokenCodes = 256 * 256;
extern const std::array<std::int16_t, kTokenCodes> kTokenValues;
// hexValue of any text.
[[nodiscard]] int hexValueOfText(std::string_view token);
}  // namespace detail

// The value of a hex token: an optional leading '+' or '-', then hex digits
// (either case) up to the first other character. No digit gives 0.
// "3C" and "3c" give 60, "3G" 3, "G3" 0, " 3" 0, "-F" -15. A token's value
// lies from -15 to 255.
[[nodiscard]] inline int hexValue(Token token) { return detail::kTokenValues[token.code()]; }

// The same for any text.
[[nodiscard]] inline int hexValue(std::string_view token) {
  if (token.size() == 2) return hexValue(Token(token));
  return detail::hexValueOfText(token);
}

struct RecordHeader {
  int count = 0;    // value of the byte-count token
  Token attribute;  // the three tokens as received
  Token second;
  Token type;
};

enum class RecordType { Field, Mode, ItemEnd, TransferEnd };

// The kind named by a record-type token, compared exactly ("00"/"80", "02",
// "01", "FF"); anything else, "ff" included, names none.
[[nodiscard]] inline std::optional<RecordType> recordTypeOf(Token type) {
  switch (type.code()) {
    case Token(wire::kTypeField).code():
    case Token(wire::kTypeFieldAlt).code():
      return RecordType::Field;
    case Token(wire::kTypeMode).code():
      return RecordType::Mode;
    case Token(wire::kTypeItemEnd).code():
      return RecordType::ItemEnd;
    case Token(wire::kTypeTransferEnd).code():
      return RecordType::TransferEnd;
    default:
      return std::nullopt;
  }
}

// The same for a text of any length: one of two characters as its token,
// any other names none.
[[nodiscard]] inline std::optional<RecordType> recordTypeOf(std::string_view type) {
  if (type.size() != 2) return std::nullopt;
  return recordTypeOf(Token(type));
}

// The running sum of one record's token values.
class Checksum {
  static_assert((wire::kChecksumModulus & (wire::kChecksumModulus - 1)) == 0,
                "ok() tests the low bits");

 public:
  void reset() { sum_ = 0; }
  void add(std::int64_t value) { sum_ += value; }
  // True when the sum is a multiple of 256, negative sums included: its low
  // eight bits are clear.
  [[nodiscard]] bool ok() const { return (sum_ & (wire::kChecksumModulus - 1)) == 0; }
  [[nodiscard]] std::int64_t sum() const { return sum_; }

 private:
  std::int64_t sum_ = 0;
};

}  // namespace velna
