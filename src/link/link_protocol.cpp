#include "link/link_protocol.h"

#include <climits>

#include "link/wire.h"

namespace velna {

namespace {

constexpr int valueOfText(std::string_view token) {
  std::size_t pos = 0;
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    pos = 1;
  }
  int value = 0;
  for (; pos < token.size(); ++pos) {
    const int digit = detail::kHexDigits[static_cast<unsigned char>(token[pos])];
    if (digit < 0) break;
    // Tokens are two characters; a longer text must not overflow.
    if (value > (INT_MAX >> 4)) break;
    value = value * 16 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

constexpr std::array<std::int16_t, detail::kTokenCodes> detail::kTokenValues = [] {
  // A token that starts with neither a digit nor a sign has the value 0;
  // only the others are worked out (which also keeps the work within what
  // a compiler evaluates at compile time).
  std::array<std::int16_t, kTokenCodes> values{};
  for (int first = 0; first < 256; ++first) {
    const char c = static_cast<char>(first);
    if (kHexDigits[static_cast<std::size_t>(first)] < 0 && c != '+' && c != '-') continue;
    for (int last = 0; last < 256; ++last) {
      const char text[] = {c, static_cast<char>(last)};
      values[Token(text[0], text[1]).code()] =
          static_cast<std::int16_t>(valueOfText(std::string_view(text, 2)));
    }
  }
  return values;
}();

int detail::hexValueOfText(std::string_view token) { return valueOfText(token); }

}  // namespace velna
