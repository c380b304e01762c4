// The organizer's half-width readings as full-width katakana and as
// hiragana: every half-width character alone, and every one followed by each
// sound mark.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/shown_text.h"
#include "capture/kana.h"

namespace velna::testing {
namespace {

// The half-width characters U+FF61 to U+FF9F, in order, one string each.
std::vector<std::string> halfWidthCharacters() {
  std::vector<std::string> characters;
  for (char32_t point = 0xFF61; point <= 0xFF9F; ++point) {
    std::string character;
    appendUtf8(character, point);
    characters.push_back(character);
  }
  return characters;
}

// `text` split into its UTF-8 characters.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    out.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

// What each of U+FF61 to U+FF9F gives alone, in order.
constexpr std::string_view kAloneHiragana =
    "。「」、・をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてと"
    "なにぬねのはひふへほまみむめもやゆよらりるれろわん゛゜";
constexpr std::string_view kAloneKatakana =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
    "ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

// The kana that join a mark, and what they give with it.
const std::vector<std::pair<std::string_view, std::string_view>> kVoiced{
    {"ｶ", "が"}, {"ｷ", "ぎ"}, {"ｸ", "ぐ"}, {"ｹ", "げ"}, {"ｺ", "ご"}, {"ｻ", "ざ"}, {"ｼ", "じ"},
    {"ｽ", "ず"}, {"ｾ", "ぜ"}, {"ｿ", "ぞ"}, {"ﾀ", "だ"}, {"ﾁ", "ぢ"}, {"ﾂ", "づ"}, {"ﾃ", "で"},
    {"ﾄ", "ど"}, {"ﾊ", "ば"}, {"ﾋ", "び"}, {"ﾌ", "ぶ"}, {"ﾍ", "べ"}, {"ﾎ", "ぼ"}, {"ｳ", "ゔ"}};
const std::vector<std::pair<std::string_view, std::string_view>> kSemiVoiced{
    {"ﾊ", "ぱ"}, {"ﾋ", "ぴ"}, {"ﾌ", "ぷ"}, {"ﾍ", "ぺ"}, {"ﾎ", "ぽ"}};

std::string joined(const std::vector<std::pair<std::string_view, std::string_view>>& table,
                   std::string_view kana) {
  for (const auto& [half, full] : table) {
    if (half == kana) return std::string(full);
  }
  return {};
}

TEST(Kana, EveryHalfWidthCharacterAloneBecomesFullWidthAndHiragana) {
  const std::vector<std::string> half = halfWidthCharacters();
  const std::vector<std::string> hiragana = characters(kAloneHiragana);
  const std::vector<std::string> katakana = characters(kAloneKatakana);
  ASSERT_EQ(half.size(), 63u);
  ASSERT_EQ(hiragana.size(), half.size());
  ASSERT_EQ(katakana.size(), half.size());
  for (std::size_t i = 0; i < half.size(); ++i) {
    EXPECT_EQ(tools::hiraganaReading(half[i]), hiragana[i]) << half[i];
    EXPECT_EQ(tools::fullWidthKatakana(half[i]), katakana[i]) << half[i];
  }
}

TEST(Kana, AMarkJoinsTheKanaThatTakesItAndStaysAMarkAfterAnyOther) {
  const std::vector<std::string> half = halfWidthCharacters();
  const std::vector<std::string> alone = characters(kAloneHiragana);
  const std::string marks[] = {"ﾞ", "ﾟ"};
  const std::string fullMarks[] = {"゛", "゜"};
  for (std::size_t i = 0; i < half.size(); ++i) {
    for (int m = 0; m < 2; ++m) {
      std::string expected = joined(m == 0 ? kVoiced : kSemiVoiced, half[i]);
      if (expected.empty()) expected = alone[i] + fullMarks[m];
      EXPECT_EQ(tools::hiraganaReading(half[i] + marks[m]), expected) << half[i] << marks[m];
    }
  }
}

TEST(Kana, ReadingsOfWholeWords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ﾜﾀﾅﾍﾞ", "わたなべ"},   {"ｺﾞｷｹﾞﾝﾖｳ", "ごきげんよう"}, {"ｺｰﾋｰ", "こーひー"},
      {"ｳﾞｧｲｵﾘﾝ", "ゔぁいおりん"}, {"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", "ぱぴぷぺぽ"},   {"ｶﾞﾞ", "が゛"},
      {"ﾞｱ", "゛あ"},           {"AB 1", "AB 1"},             {"ヴァ漢字", "ゔぁ漢字"},
      {"\x82ｱ", "\xC2\x82あ"}};
  for (const auto& [half, expected] : cases) {
    EXPECT_EQ(tools::hiraganaReading(half), expected) << half;
  }
  // hiragana alone keeps what is no katakana byte for byte.
  EXPECT_EQ(tools::hiragana("\x82カー゛"), "\x82かー゛");
}

}  // namespace
}  // namespace velna::testing
