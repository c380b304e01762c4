#include "base/console/console_grammar.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/text/shift_jis.h"

namespace velna {

namespace {

// Exponents are clamped far beyond any double's range before conversion.
constexpr long kExponentLimit = 100000;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the line from left to right, stepping over blanks and tabs.
class NumberCursor {
 public:
  explicit NumberCursor(std::string_view line) : line_(line) {}
  [[nodiscard]] char peek() {
    while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
    return pos_ < line_.size() ? line_[pos_] : '\0';
  }
  [[nodiscard]] bool atEnd() {
    (void)peek();
    return pos_ == line_.size();
  }
  void advance() { ++pos_; }
  // Takes '+' or '-' when it stands next; returns '-' only for a minus.
  char takeSign() {
    const char c = peek();
    if (c != '+' && c != '-') return '+';
    advance();
    return c;
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

struct Mantissa {
  std::string text;  // digits with at most one '.'
  int digits = 0;
};

Mantissa readMantissa(NumberCursor& cursor) {
  Mantissa m;
  bool point = false;
  for (char c = cursor.peek(); isDigit(c) || (c == '.' && !point); c = cursor.peek()) {
    if (c == '.') {
      point = true;
    } else {
      ++m.digits;
    }
    m.text.push_back(c);
    cursor.advance();
  }
  return m;
}

// Reads exponent digits, saturating at kExponentLimit; nullopt without any.
std::optional<long> readExponentDigits(NumberCursor& cursor) {
  long value = 0;
  bool any = false;
  for (char c = cursor.peek(); isDigit(c); c = cursor.peek()) {
    value = std::min(kExponentLimit, value * 10 + (c - '0'));
    any = true;
    cursor.advance();
  }
  if (!any) return std::nullopt;
  return value;
}

// The power of ten of the first significant digit, or nullopt for zero.
std::optional<long> leadingPower(const std::string& mantissa, long exponent) {
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    const long place = i < point ? static_cast<long>(point - i - 1) : -static_cast<long>(i - point);
    return place + exponent;
  }
  return std::nullopt;
}

// The decimal `text` rounded once to the nearest float. Beyond the float
// range (or below its smallest value) from_chars gives no value; there the
// double, already beyond or below, rounds the same way.
float singleOf(const std::string& text, double value) {
  float single = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), single);
  if (error != std::errc() || end != text.data() + text.size()) return nearestFloat(value);
  return single;
}

NumberLine toNumber(char sign, const Mantissa& mantissa, long exponent) {
  std::string text = sign == '-' ? "-" : "";
  if (mantissa.text.front() == '.') text += '0';
  text += mantissa.text;
  if (mantissa.text.back() == '.') text += '0';
  text += 'e';
  text += std::to_string(exponent);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    const std::optional<long> power = leadingPower(mantissa.text, exponent);
    if (power && *power > 0) return {NumberLineKind::Overflow, 0.0};
    const double zero = sign == '-' ? -0.0 : 0.0;
    return {NumberLineKind::Number, zero, static_cast<float>(zero)};
  }
  if (error != std::errc() || end != text.data() + text.size()) return {NumberLineKind::NotNumber};
  return {NumberLineKind::Number, value, singleOf(text, value)};
}

}  // namespace

NumberLine parseNumberLine(std::string_view line) {
  NumberCursor cursor(line);
  if (cursor.atEnd()) return {NumberLineKind::Number, 0.0};
  const char sign = cursor.takeSign();
  const Mantissa mantissa = readMantissa(cursor);
  if (mantissa.digits == 0) return {NumberLineKind::NotNumber};
  long exponent = 0;
  const char letter = cursor.peek();
  if (letter == 'E' || letter == 'D' || letter == 'e' || letter == 'd') {
    cursor.advance();
    const char exponentSign = cursor.takeSign();
    const std::optional<long> digits = readExponentDigits(cursor);
    if (!digits) return {NumberLineKind::NotNumber};
    exponent = exponentSign == '-' ? -*digits : *digits;
  }
  if (!cursor.atEnd()) return {NumberLineKind::NotNumber};
  return toNumber(sign, mantissa, exponent);
}

float nearestFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  // Halfway between the largest float and 2^128: from here on IEEE rounding
  // gives infinity.
  constexpr double kHalfwayPastLargest = 0x1.ffffffp+127;
  const double magnitude = std::fabs(value);
  if (magnitude <= kLargest) return static_cast<float>(value);
  const float rounded = magnitude >= kHalfwayPastLargest ? std::numeric_limits<float>::infinity()
                                                         : std::numeric_limits<float>::max();
  return std::signbit(value) ? -rounded : rounded;
}

std::optional<std::string> parseTextLine(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  if (pos < line.size() && line[pos] == '"') {
    const std::size_t start = pos + 1;
    std::size_t close = start;
    while (close < line.size() && line[close] != '"') close += sjis::unitLength(line, close);
    if (close >= line.size()) return std::string(line.substr(start));
    for (std::size_t rest = close + 1; rest < line.size(); ++rest) {
      if (line[rest] != ' ') return std::nullopt;
    }
    return std::string(line.substr(start, close - start));
  }
  const std::size_t start = pos;
  std::size_t itemEnd = start;
  while (pos < line.size()) {
    const std::size_t length = sjis::unitLength(line, pos);
    if (length == 1 && line[pos] == ',') return std::nullopt;
    pos += length;
    if (length == 2 || line[pos - 1] != ' ') itemEnd = pos;
  }
  return std::string(line.substr(start, itemEnd - start));
}

}  // namespace velna
