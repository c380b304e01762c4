// The encoding edge: code page 932 to and from UTF-8, and Shift-JIS passed
// through.
#include "base/text/text_codec.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <ostream>
#include <string>

#include "base/text/texts.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;

struct OutsideCase {
  std::string shiftJis;
  std::string utf8;
};

// GoogleTest finds this through the parameter's namespace; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << testing::caseName(c.shiftJis); }

class ToUtf8Test : public ::testing::TestWithParam<OutsideCase> {};

// This direction has no failure result: whatever is no character becomes U+FFFD (EF BF BD) and the
// text around it is kept.
TEST_P(ToUtf8Test, ConvertsAndReplacesWhatIsNoCharacter) {
  const std::string out = TextCodec::utf8().toOutside(GetParam().shiftJis);
  EXPECT_EQ(out, GetParam().utf8) << hexDump(GetParam().shiftJis) << " gave " << hexDump(out);
}

// The number of replacements follows the division into units: 85 3F is one unit and gives one
// U+FFFD, while 80 A0 FD are three units and give three. A lead byte before a line feed is
// replaced alone, so the line end survives.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToUtf8Test,
    ::testing::Values(
        OutsideCase{"", ""}, OutsideCase{"ABC 123", "ABC 123"},
        OutsideCase{"\x81\x7C", "\xEF\xBC\x8D"},  // full-width minus, not U+2212
        OutsideCase{"\x93\x64\x8E\xE8", "\xE9\x9B\xBB\xE6\x89\x8B"},
        OutsideCase{"\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F"}, OutsideCase{"\x81\x40", "\xE3\x80\x80"},
        OutsideCase{"\x85\x3F", "\xEF\xBF\xBD"}, OutsideCase{"a\x85\x3F" "b", "a\xEF\xBF\xBD" "b"},
        OutsideCase{"\x85\x40", "\xEF\xBF\xBD"}, OutsideCase{"\x80\xA0\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        OutsideCase{"x\x82", "x\xEF\xBF\xBD"}, OutsideCase{"\x82\n", "\xEF\xBF\xBD\n"},
        OutsideCase{std::string(texts::kMenuLine3), "    \xEF\xBC\x93\xEF\xBC\x8E\xE7\xB5\x82\xE3\x80\x80\xE4\xBA\x86"}));

struct InsideCase {
  std::string utf8;
  // Empty when the text is refused as a whole.
  std::optional<std::string> shiftJis;
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << testing::caseName(c.utf8); }

class ToShiftJisTest : public ::testing::TestWithParam<InsideCase> {};

// Unlike the way out, nothing is replaced here: one character without a CP932 form refuses the
// whole text, so "a" and an emoji give nullopt, not "a".
TEST_P(ToShiftJisTest, ConvertsOrRefuses) {
  EXPECT_EQ(TextCodec::utf8().toShiftJis(GetParam().utf8), GetParam().shiftJis) << hexDump(GetParam().utf8);
}

// U+FF0D and U+2212 both become 81 7C, which goes out again only as U+FF0D, so the two directions
// are not exact inverses.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToShiftJisTest,
    ::testing::Values(
        InsideCase{"TEL", "TEL"}, InsideCase{"\xE3\x81\x82", "\x82\xA0"},
        InsideCase{"\xEF\xBC\x8D", "\x81\x7C"}, InsideCase{"\xE2\x88\x92", "\x81\x7C"},
        InsideCase{"\xEF\xBD\xB1", "\xB1"},
        // No CP932 form: é, an emoji. Not UTF-8: a cut-off and a stray byte.
        InsideCase{"\xC3\xA9", std::nullopt}, InsideCase{"a\xF0\x9F\x98\x80", std::nullopt},
        InsideCase{"\xE3\x81", std::nullopt}, InsideCase{"\xBF", std::nullopt}));

// One codec (and its copies) converts text after text; a cut-off or refused
// character in one conversion leaves nothing behind for the next.
TEST(Utf8CodecTest, EachConversionStartsAfresh) {
  const TextCodec codec = TextCodec::utf8();
  // Used in turn with the original, so that any leftover state the two shared would show in the
  // other's result.
  const TextCodec copy = codec;
  struct Step {
    std::string shiftJis;
    std::string utf8;
  };
  // The order matters: each cut-off lead byte is followed by a complete text. Were the 82 of
  // "x\x82" held back, it would join the 8E of the next step and spoil it.
  const Step steps[] = {{"\x93\x64", "\xE9\x9B\xBB"}, {"x\x82", "x\xEF\xBF\xBD"},
                        {"\x8E\xE8", "\xE6\x89\x8B"}, {"\x82", "\xEF\xBF\xBD"},
                        {"A", "A"}};
  // The repeats also put a conversion to Shift-JIS, refused and accepted, before the first step of
  // the next round.
  for (int round = 0; round < 3; ++round) {
    for (const Step& step : steps) {
      EXPECT_EQ(hexDump(codec.toOutside(step.shiftJis)), hexDump(step.utf8)) << hexDump(step.shiftJis);
      EXPECT_EQ(hexDump(copy.toOutside(step.shiftJis)), hexDump(step.utf8)) << hexDump(step.shiftJis);
    }
    EXPECT_EQ(codec.toShiftJis("\xE9\x9B"), std::nullopt);
    EXPECT_EQ(copy.toShiftJis("\xE9\x9B\xBB"), std::optional<std::string>("\x93\x64"));
  }
}

TEST(ShiftJisCodecTest, PassesEveryByteThroughBothWays) {
  const TextCodec codec = TextCodec::shiftJis();
  EXPECT_TRUE(codec.passThrough());
  EXPECT_FALSE(codec.utf8Outside());
  // 83 2C, 85 3F and 80 are not well-formed Shift-JIS, so a codec that checked or converted the
  // bytes would change or refuse them.
  const std::string raw = "\x83\x2C\x85\x3F\x80 TEL";
  EXPECT_EQ(codec.toOutside(raw), raw);
  EXPECT_EQ(codec.toShiftJis(raw), raw);
}

TEST(LocaleCodecTest, ThePlainCLocaleCountsAsUtf8) {
  // Copied into a string because a later setlocale call may overwrite the storage the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  const TextCodec codec = TextCodec::forLocale();
  // Restored before the checks, so that a failing one cannot leave the C locale to other tests,
  // and the codec must keep the choice it made when it was created.
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_FALSE(codec.passThrough());
  EXPECT_TRUE(codec.utf8Outside());
  EXPECT_EQ(codec.toOutside("\x81\x7C"), "\xEF\xBC\x8D");
}

TEST(Utf8CodecTest, EveryWellFormedCharacterComesBackUnchangedOrAsItsCanonicalForm) {
  const TextCodec codec = TextCodec::utf8();
  int converted = 0;
  // Leads 81-9F and E0-FC with trails 40-FC except 7F make 60 * 188 = 11280 pairs. The counters
  // are int because a signed char could not hold these values.
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = codec.toOutside(sjis);
      // A pair to which CP932 assigns no character has nothing to bring back.
      if (utf8 == "\xEF\xBF\xBD") continue;
      // The result is not compared with the starting bytes: 81 E0 and 87 90 both give U+2252, and
      // only one of them can come back.
      const std::optional<std::string> back = codec.toShiftJis(utf8);
      ASSERT_TRUE(back.has_value()) << hexDump(sjis);
      // The NEC and IBM duplicates come back as one chosen form, which in
      // turn gives the same character.
      ASSERT_EQ(codec.toOutside(*back), utf8) << hexDump(sjis);
      ++converted;
    }
  }
  // Guards against an empty pass: a codec that replaced every pair would skip each check in the
  // loop.
  EXPECT_GT(converted, 7000);
}

}  // namespace
}  // namespace velna
