// The grammar of typed answers: the number line of readNumber and the text
// item of readText. Pure functions over Shift-JIS lines (without line end).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna {

enum class NumberLineKind {
  Number,     // `value` holds the number (0 for an empty or blank line)
  NotNumber,  // "Redo from start"
  Overflow,   // beyond the 64-bit floating-point range: "Overflow" first
};

struct NumberLine {
  NumberLineKind kind;
  double value = 0.0;
  // The typed decimal rounded once, straight to the nearest 32-bit float
  // (never through `value`): 0.9999999701976776123046874999 gives the float
  // below 1, though its nearest double rounds to 1.
  float nearest = 0.0F;
};

// Blanks and tabs may stand before, after and between the characters of the
// number: an optional sign, digits with an optional decimal point (at least
// one digit), and an optional exponent: E, D, e or d, an optional sign and
// at least one digit. Nothing else may stand on the line.
[[nodiscard]] NumberLine parseNumberLine(std::string_view line);

// The nearest 32-bit float, rounding as IEEE 754 does: a value beyond the
// float range becomes the largest float or, from halfway past it on,
// infinity with the value's sign.
[[nodiscard]] float nearestFloat(double value);

// One text item: after leading blanks and tabs, either a quoted item (up to
// the next '"' or the line end; only blanks may follow the closing '"') or
// an unquoted one (up to the line end; no comma allowed; trailing blanks
// dropped). nullopt when something else is left on the line. Double-byte
// characters are units: a trail byte is never a comma, blank or quote.
[[nodiscard]] std::optional<std::string> parseTextLine(std::string_view line);

}  // namespace velna
