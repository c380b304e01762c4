#include "backup/char_converter.h"


namespace velna {

constexpr std::array<std::array<unsigned char, 2>, 32> SymbolTable = {{
    {0x81, 0x58},  // E0 々
    {0x81, 0x59},  // E1 〆
    {0x81, 0xA6},  // E2 ※
    {0x87, 0x84},  // E3 ℡
    {0x81, 0x64},  // E4 ‥
    {0x81, 0xA7},  // E5 〒
    {0x81, 0xA8},  // E6 →
    {0x81, 0xA9},  // E7 ←
    {0x81, 0xAA},  // E8 ↑
    {0x81, 0xAB},  // E9 ↓
    {0x81, 0x9E},  // EA ◇
    {0x85, 0x3F},  // EB (no character)
    {0x81, 0x9C},  // EC ●
    {0x81, 0x9B},  // ED ○
    {0x81, 0x9F},  // EE ◆
    {0x82, 0xEC},  // EF ゎ
    {0x8C, 0x76},  // F0 計
    {0x89, 0x7E},  // F1 円
    {0x94, 0x4E},  // F2 年
    {0x8C, 0x8E},  // F3 月
    {0x93, 0xFA},  // F4 日
    {0x81, 0x7E},  // F5 ×
    {0x81, 0x80},  // F6 ÷
    {0x81, 0x7D},  // F7 ±
    {0x91, 0xE3},  // F8 代
    {0x93, 0xE0},  // F9 内
    {0x92, 0xBC},  // FA 直
    {0x87, 0x95},  // FB √
    {0x83, 0x95},  // FC ヵ
    {0x83, 0x96},  // FD ヶ
    {0x85, 0x3F},  // FE (no character)
    {0x85, 0x3F},  // FF (no character)
}};

namespace {

constexpr int kFirstSymbolCode = 0xE0;
constexpr int kMaxCode = 0xFF;
// The JIS arithmetic adds this once more for high values from E0 up.
constexpr int kHighRowOffset = 0xB0;
using detail::kBlank;

// Negative codes (tokens with a minus sign) stand for no byte: blanks too.
constexpr bool isBlankCode(int code) {
  return code <= 0x1F || (code >= 0x5E && code <= 0x60) ||
         (code >= 0x7B && code <= 0x7D) || (code >= 0x7F && code <= 0xA0);
}

constexpr ShiftJisChar singleOf(int code) {
  if (isBlankCode(code)) return kBlank;
  if (code >= kFirstSymbolCode) {
    const auto& entry = SymbolTable[static_cast<std::size_t>(code - kFirstSymbolCode)];
    return {static_cast<char>(entry[0]), static_cast<char>(entry[1])};
  }
  return ShiftJisChar(static_cast<char>(code));
}


// Double-byte Shift-JIS codes in order: lead bytes 81-9F then E0-FC, each
// with the trail bytes 40-7E then 80-FC.
constexpr int kTrailsPerLead = 188;
constexpr int kLeadCount = 31 + 29;

ShiftJisChar doubleByteAt(int position) {
  if (position < 0 || position >= kLeadCount * kTrailsPerLead) return kBlank;
  const int leadIndex = position / kTrailsPerLead;
  const int trailIndex = position % kTrailsPerLead;
  const int lead = leadIndex < 31 ? 0x81 + leadIndex : 0xE0 + (leadIndex - 31);
  const int trail = trailIndex < 63 ? 0x40 + trailIndex : 0x80 + (trailIndex - 63);
  return {static_cast<char>(lead), static_cast<char>(trail)};
}

// A computed value as written: a byte up to FF; above it, the double-byte
// code at position value - 256.
ShiftJisChar valueBytes(int value) {
  if (value < 0) return kBlank;  // no byte stands for it
  if (value <= kMaxCode) return ShiftJisChar(static_cast<char>(value));
  return doubleByteAt(value - (kMaxCode + 1));
}

// value / 2 rounded down, also for a negative value.
constexpr int floorHalf(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

// The JIS X 0208 to Shift-JIS arithmetic: the first and the second value.
// A negative value goes through the same steps; (h + 1) / 2 is rounded
// toward minus infinity.
constexpr int firstValue(int h) {
  const int s = floorHalf(h + 1);
  const int first = s <= 47 ? s + 0x70 : s + 0xB0;
  return h >= kFirstSymbolCode ? first + kHighRowOffset : first;
}

constexpr int secondValue(int h, int l) {
  if (h % 2 == 0) return l + 0x7E;
  const int second = l + 0x1F;
  return second >= 0x7F && second <= 0x9E ? second + 1 : second;
}

}  // namespace

// The choices in the arithmetic depend on the data, and a branch on them
// would be guessed wrong half the time: the values are looked up instead.
constexpr detail::PairValues detail::kPairValues = [] {
  PairValues values{};
  for (int v = kLowestValue; v <= kMaxCode; ++v) {
    const auto at = static_cast<std::size_t>(v - kLowestValue);
    values.first[at] = static_cast<std::int16_t>(firstValue(v));
    values.second[0][at] = static_cast<std::int16_t>(secondValue(0, v));
    values.second[1][at] = static_cast<std::int16_t>(secondValue(1, v));
  }
  return values;
}();

constexpr std::array<ShiftJisChar, detail::kValueCount> detail::kSingleCodes = [] {
  std::array<ShiftJisChar, kValueCount> singles{};
  for (int code = kLowestValue; code <= kHighestValue; ++code) {
    singles[static_cast<std::size_t>(code - kLowestValue)] = singleOf(code);
  }
  return singles;
}();

ShiftJisChar detail::beyondBytes(int first, int second) {
  ShiftJisChar result = valueBytes(first);
  result += valueBytes(second);
  return result;
}

}  // namespace velna
