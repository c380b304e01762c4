/*
 * Converts half-width katakana to full-width, and full-width katakana to hiragana, one UTF-8
 * character at a time. The first conversion may still change the kana it wrote last when a sound
 * mark follows, so it gathers code points in a vector and encodes them at the end; the second
 * looks at one character alone and writes straight to its output. hiraganaReading chains them in
 * that order because hiragana leaves half-width kana as they are.
 */
#include "capture/kana.h"

#include <array>
#include <vector>

#include "base/text/shown_text.h"

namespace velna::tools {

namespace {

constexpr char32_t kHalfWidthFirst = 0xFF61;
constexpr char32_t kHalfWidthLast = 0xFF9F;
constexpr char32_t kVoicedMark = 0xFF9E;
constexpr char32_t kSemiVoicedMark = 0xFF9F;
constexpr char32_t kKatakanaFirst = 0x30A1;  // ァ
constexpr char32_t kKatakanaLast = 0x30F6;   // ヶ
constexpr char32_t kKatakanaToHiragana = 0x60;

// Full-width forms of U+FF61 to U+FF9F, in order.
constexpr std::array<char16_t, 63> kFullWidth{
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  while (!text.empty()) {
    std::size_t length = utf8Length(text);
    // Without this a length of 0 would remove nothing and the loop would never end.
    if (length == 0) length = 1;
    points.push_back(codePoint(text.substr(0, length)));
    text.remove_prefix(length);
  }
  return points;
}

// In these ranges the voiced form is the next code point, so the caller can add 1: U+30AB カ gives
// U+30AC ガ. Small ッ, U+30C3, lies within the first range but has no voiced form. The ranges span
// voiced kana too, so the answer holds only for kana taken from kFullWidth.
bool takesVoicedMark(char32_t kana) {
  return (kana >= 0x30AB && kana <= 0x30C8 && kana != 0x30C3) || (kana >= 0x30CF && kana <= 0x30DB);
}

}  // namespace

std::string fullWidthKatakana(std::string_view text) {
  std::vector<char32_t> kana;
  bool markable = false;  // the last character is a half-width kana without a mark
  for (const char32_t point : codePoints(text)) {
    const bool halfWidth = point >= kHalfWidthFirst && point <= kHalfWidthLast;
    const bool mark = point == kVoicedMark || point == kSemiVoicedMark;
    if (halfWidth && mark && markable) {
      char32_t& last = kana.back();
      // ヴ does not follow ウ in code order, so adding 1 would give the wrong kana.
      if (point == kVoicedMark && last == 0x30A6) {
        last = 0x30F4;  // ヴ
        markable = false;
        continue;
      }
      if (point == kVoicedMark && takesVoicedMark(last)) {
        last += 1;
        markable = false;
        continue;
      }
      // From ハ on the kana run in threes, plain, voiced, semi-voiced: ホ is 12 past ハ, a multiple
      // of 3, and 2 more is ポ.
      if (point == kSemiVoicedMark && last >= 0x30CF && last <= 0x30DB && (last - 0x30CF) % 3 == 0) {
        last += 2;
        markable = false;
        continue;
      }
    }
    // halfWidth keeps the index within 0 to 62: U+FF71 is entry 16, U+30A2 ア.
    kana.push_back(halfWidth ? kFullWidth[point - kHalfWidthFirst] : point);
    // Full-width input never takes a mark: カ followed by a half-width ﾞ gives カ゛.
    markable = halfWidth && !mark;
  }
  std::string out;
  for (const char32_t point : kana) appendUtf8(out, point);
  return out;
}

std::string hiragana(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    // 0 lies outside the katakana range, so a byte that starts no valid character is copied as it
    // is.
    const char32_t point = length == 0 ? 0 : codePoint(text.substr(0, length));
    if (point >= kKatakanaFirst && point <= kKatakanaLast) {
      appendUtf8(out, point - kKatakanaToHiragana);
    } else {
      out += text.substr(0, length == 0 ? 1 : length);
    }
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

std::string hiraganaReading(std::string_view halfWidth) {
  return hiragana(fullWidthKatakana(halfWidth));
}

}  // namespace velna::tools
