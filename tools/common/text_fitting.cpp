#include "common/text_fitting.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/text/shown_text.h"
#include "common/record_text.h"

namespace velna::tools {

namespace {

constexpr char32_t kVoicedMark = 0xFF9E;      // ﾞ
constexpr char32_t kSemiVoicedMark = 0xFF9F;  // ﾟ

// The half-width form of each full-width katakana from ァ (U+30A1) to ー
// (U+30FC): its kana (0 where there is none) and the mark that follows it
// (0 for none).
struct HalfWidth {
  char32_t kana;
  char32_t mark;
};

constexpr char32_t kFirstKatakana = 0x30A1;
constexpr std::array<HalfWidth, 0x30FC - 0x30A1 + 1> kHalfWidthKatakana = {{
    {0xFF67, 0}, {0xFF71, 0}, {0xFF68, 0}, {0xFF72, 0}, {0xFF69, 0}, {0xFF73, 0},  // ァアィイゥウ
    {0xFF6A, 0}, {0xFF74, 0}, {0xFF6B, 0}, {0xFF75, 0},                            // ェエォオ
    {0xFF76, 0}, {0xFF76, kVoicedMark}, {0xFF77, 0}, {0xFF77, kVoicedMark},          // カガキギ
    {0xFF78, 0}, {0xFF78, kVoicedMark}, {0xFF79, 0}, {0xFF79, kVoicedMark},          // クグケゲ
    {0xFF7A, 0}, {0xFF7A, kVoicedMark},                                             // コゴ
    {0xFF7B, 0}, {0xFF7B, kVoicedMark}, {0xFF7C, 0}, {0xFF7C, kVoicedMark},          // サザシジ
    {0xFF7D, 0}, {0xFF7D, kVoicedMark}, {0xFF7E, 0}, {0xFF7E, kVoicedMark},          // スズセゼ
    {0xFF7F, 0}, {0xFF7F, kVoicedMark},                                             // ソゾ
    {0xFF80, 0}, {0xFF80, kVoicedMark}, {0xFF81, 0}, {0xFF81, kVoicedMark},          // タダチヂ
    {0xFF6F, 0}, {0xFF82, 0}, {0xFF82, kVoicedMark},                                // ッツヅ
    {0xFF83, 0}, {0xFF83, kVoicedMark}, {0xFF84, 0}, {0xFF84, kVoicedMark},          // テデトド
    {0xFF85, 0}, {0xFF86, 0}, {0xFF87, 0}, {0xFF88, 0}, {0xFF89, 0},                // ナニヌネノ
    {0xFF8A, 0}, {0xFF8A, kVoicedMark}, {0xFF8A, kSemiVoicedMark},                  // ハバパ
    {0xFF8B, 0}, {0xFF8B, kVoicedMark}, {0xFF8B, kSemiVoicedMark},                  // ヒビピ
    {0xFF8C, 0}, {0xFF8C, kVoicedMark}, {0xFF8C, kSemiVoicedMark},                  // フブプ
    {0xFF8D, 0}, {0xFF8D, kVoicedMark}, {0xFF8D, kSemiVoicedMark},                  // ヘベペ
    {0xFF8E, 0}, {0xFF8E, kVoicedMark}, {0xFF8E, kSemiVoicedMark},                  // ホボポ
    {0xFF8F, 0}, {0xFF90, 0}, {0xFF91, 0}, {0xFF92, 0}, {0xFF93, 0},                // マミムメモ
    {0xFF6C, 0}, {0xFF94, 0}, {0xFF6D, 0}, {0xFF95, 0}, {0xFF6E, 0}, {0xFF96, 0},  // ャヤュユョヨ
    {0xFF97, 0}, {0xFF98, 0}, {0xFF99, 0}, {0xFF9A, 0}, {0xFF9B, 0},                // ラリルレロ
    {0, 0}, {0xFF9C, 0}, {0, 0}, {0, 0}, {0xFF66, 0}, {0xFF9D, 0},                  // ヮワヰヱヲン
    {0xFF73, kVoicedMark}, {0, 0}, {0, 0},                                          // ヴヵヶ (held as they are)
    {0xFF9C, kVoicedMark}, {0, 0}, {0, 0}, {0xFF66, kVoicedMark},                   // ヷヸヹヺ
    {0xFF65, 0}, {0xFF70, 0},                                                       // ・ー
}};

// Hiragana ぁ (U+3041) to ゖ (U+3096) are the katakana 0x60 above them.
constexpr char32_t kFirstHiragana = 0x3041;
constexpr char32_t kLastHiragana = 0x3096;
constexpr char32_t kKatakanaFromHiragana = 0x60;

// The half-width forms of the punctuation and marks a Japanese input
// method writes, and of the voicing marks (spacing and combining).
struct Punctuation {
  char32_t from;
  char32_t to;
};
constexpr std::array<Punctuation, 8> kHalfWidthPunctuation = {{
    {0x3001, 0xFF64},  // 、
    {0x3002, 0xFF61},  // 。
    {0x300C, 0xFF62},  // 「
    {0x300D, 0xFF63},  // 」
    {0x3099, kVoicedMark},
    {0x309A, kSemiVoicedMark},
    {0x309B, kVoicedMark},
    {0x309C, kSemiVoicedMark},
}};

// What a character that a single-byte or reading field does not hold
// becomes in one; empty for none.
std::u32string fitted(FieldKind kind, char32_t value) {
  if (value >= 0xFF01 && value <= 0xFF5E) return {value - 0xFF01 + 0x21};
  if (value == 0x3000) return {U' '};
  if (kind != FieldKind::Reading) return {};
  for (const Punctuation& mark : kHalfWidthPunctuation) {
    if (mark.from == value) return {mark.to};
  }
  if (value >= kFirstHiragana && value <= kLastHiragana) value += kKatakanaFromHiragana;
  if (value < kFirstKatakana || value >= kFirstKatakana + kHalfWidthKatakana.size()) return {};
  const HalfWidth& half = kHalfWidthKatakana[value - kFirstKatakana];
  if (half.kana == 0) {
    // ヵ and ヶ (and ゕ ゖ, their hiragana) are held as they are.
    std::string katakana;
    appendUtf8(katakana, value);
    return singleByteCodeOf(katakana) ? std::u32string{value} : std::u32string{};
  }
  return half.mark == 0 ? std::u32string{half.kana} : std::u32string{half.kana, half.mark};
}

}  // namespace

std::string_view fieldKindWords(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return "a double-byte field";
    case FieldKind::Reading: return "a reading field";
    case FieldKind::SingleByte: return "a single-byte field";
  }
  return "a field";
}

bool fieldHolds(FieldKind kind, std::string_view character) {
  return kind == FieldKind::Kanji ? doubleByteCodeOf(character).has_value()
                                  : singleByteCodeOf(character).has_value();
}

std::string unicodeCode(char32_t character) {
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(character));
  return code.data();
}

std::string describeCharacter(std::string_view character) {
  const std::string code = unicodeCode(codePoint(character));
  return showsAsItIs(character) ? "'" + std::string(character) + "' (" + code + ")" : code;
}

std::string changeText(std::string_view given, std::string_view fitted) {
  return "'" + shownText(given) + "' \u2192 '" + shownText(fitted) + "'";
}

FittedText fitText(FieldKind kind, std::string_view text) {
  FittedText result;
  std::size_t at = 0;
  for (; !text.empty(); ++at) {
    const std::size_t length = utf8Length(text);
    if (length == 0) {
      result.refusal = FitRefusal{at, std::nullopt, "the text is not valid UTF-8"};
      break;
    }
    const std::string_view character = text.substr(0, length);
    text.remove_prefix(length);
    if (fieldHolds(kind, character)) {
      result.text += character;
      continue;
    }
    const std::u32string to = kind == FieldKind::Kanji ? std::u32string{} : fitted(kind, codePoint(character));
    // Every character fitted is one the field holds: a full-width
    // character whose ASCII form the organizer lacks (＿ ＾ ｀ ｛ ｜ ｝) is
    // refused as itself.
    const bool held = !to.empty() && std::all_of(to.begin(), to.end(), [kind](char32_t value) {
      std::string one;
      appendUtf8(one, value);
      return fieldHolds(kind, one);
    });
    if (!held) {
      result.refusal = FitRefusal{at, codePoint(character),
                                  "character " + describeCharacter(character) +
                                      " has no organizer code in " + std::string(fieldKindWords(kind))};
      break;
    }
    TextChange change{at, std::string(character), {}};
    for (const char32_t value : to) appendUtf8(change.to, value);
    result.text += change.to;
    result.changes.push_back(std::move(change));
  }
  if (result.refusal) {
    result.text.clear();
    result.changes.clear();
  }
  return result;
}

}  // namespace velna::tools
