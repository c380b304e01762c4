// The organizer's character codes turned into Shift-JIS bytes for the listing.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace velna {

// The symbols of the organizer codes E0 to FF, in code order: two Shift-JIS
// bytes each, lead byte first.
extern const std::array<std::array<unsigned char, 2>, 32> SymbolTable;

class CharConverter {
 public:
  // One single-byte organizer code (a token value): a blank for the blank
  // ranges and for negative codes, the SymbolTable entry for E0 to FF, the
  // byte itself otherwise. Never a line end.
  [[nodiscard]] static std::string convertSingle(int code);
  // One double-byte character from its two tokens as received. "00" "0A" and
  // "00" "0D" give a blank; a high token "00" gives convertSingle of the low
  // value; otherwise the JIS X 0208 to Shift-JIS arithmetic, negative values
  // included ("30" "-F" gives 88 6F, "-1" "41" gives 70 60); a computed
  // value below 0 is a blank. Never a line end.
  [[nodiscard]] static std::string convertPair(std::string_view high,
                                               std::string_view low);
};

}  // namespace velna
