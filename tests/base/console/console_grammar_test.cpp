// readNumber, readText and numberText against a scripted console: what each
// typed line gives and what the screen shows.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "base/console/console.h"
#include "base/console/console_grammar.h"
#include "base/text/texts.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::FakeConsole;
using testing::hexDump;

constexpr std::string_view kPrompt = "P> ";
// The leading line break comes on top of the one that ends the typed line, so the screen shows an
// empty line before the message.
const std::string kRedo = "\r\nRedo from start\r\n";
// An overflow puts its own line before the same request to type again.
const std::string kOverflowRedo = "\r\nOverflow\r\nRedo from start\r\n";
constexpr float kInf = std::numeric_limits<float>::infinity();

// The screen after one answered prompt: the prompt, the echoed line and its line end.
std::string prompted(const std::string& line) { return std::string(kPrompt) + line + "\r\n"; }
// The same for readText, which asks with "? " and takes no prompt.
std::string questioned(const std::string& line) { return "? " + line + "\r\n"; }

struct NumberCase {
  std::string line;
  float value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NumberCase.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << testing::caseName(c.line); }

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, ReturnsTheNumberAfterOnePrompt) {
  FakeConsole console;
  console.typeLine(GetParam().line);
  const float value = readNumber(console, kPrompt);
  EXPECT_EQ(value, GetParam().value) << hexDump(GetParam().line);
  // -0.0f == 0.0f holds, so only the sign bit tells "-0" and "-1E-400" from a plain zero.
  EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value)) << hexDump(GetParam().line);
  EXPECT_EQ(console.screen(), prompted(GetParam().line));
}

// Blanks are dropped even between digits, so "1 5" is 15 and "- 1 . 5 E + 1" is -15. D marks an
// exponent as E does, in either case, and a line with nothing but blanks is 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadNumberTest,
    ::testing::Values(
        NumberCase{"", 0.0f}, NumberCase{"   ", 0.0f}, NumberCase{" \t ", 0.0f},
        NumberCase{"2", 2.0f}, NumberCase{"2.0", 2.0f}, NumberCase{"+2", 2.0f},
        NumberCase{"20E-1", 2.0f}, NumberCase{"1 5", 15.0f}, NumberCase{"  3  ", 3.0f},
        NumberCase{"\t1\t", 1.0f}, NumberCase{"-1", -1.0f}, NumberCase{"- 1 . 5 E + 1", -15.0f},
        NumberCase{"2D1", 20.0f}, NumberCase{"2e1", 20.0f}, NumberCase{"2d-1", 0.2f},
        NumberCase{".5", 0.5f}, NumberCase{"5.", 5.0f}, NumberCase{"3.5", 3.5f},
        NumberCase{"2.99", 2.99f}, NumberCase{"0", 0.0f}, NumberCase{"-0", -0.0f},
        // 2.00000001 rounds to exactly 2 as a 32-bit float.
        NumberCase{"2.00000001", 2.0f},
        NumberCase{"0000000000000000000000000000000000000001", 1.0f},
        // Below the 64-bit range: rounds to zero, no overflow.
        NumberCase{"1E-400", 0.0f}, NumberCase{"-1E-400", -0.0f},
        NumberCase{"1E38", 1e38f}, NumberCase{"3.4028235E38", std::numeric_limits<float>::max()},
        // Within 64 bits but beyond 32: IEEE rounding gives infinity.
        NumberCase{"1E39", kInf}, NumberCase{"-1E300", -kInf}, NumberCase{"1.7E308", kInf},
        NumberCase{"4294967296", 4294967296.0f}));

struct RedoCase {
  std::string line;
  std::string shownAfter;  // what follows the echoed line
};

void PrintTo(const RedoCase& c, std::ostream* os) { *os << testing::caseName(c.line); }

class ReadNumberRedoTest : public ::testing::TestWithParam<RedoCase> {};

TEST_P(ReadNumberRedoTest, RepeatsOnlyThePrompt) {
  FakeConsole console;
  console.typeLine(GetParam().line);
  // The second line is a valid number, which ends the repetition.
  console.typeLine("7");
  EXPECT_EQ(readNumber(console, kPrompt), 7.0f);
  const std::string expected = prompted(GetParam().line) + GetParam().shownAfter + prompted("7");
  EXPECT_EQ(console.screen(), expected) << hexDump(console.screen()) << "\n" << hexDump(expected);
}

// A number must use up the whole line and have digits both in the mantissa and after an exponent
// letter: "2x", "+" and "2E" are all turned down.
INSTANTIATE_TEST_SUITE_P(
    NotNumbers, ReadNumberRedoTest,
    ::testing::Values(RedoCase{"abc", kRedo}, RedoCase{"2x", kRedo}, RedoCase{"1,2", kRedo},
                      RedoCase{"2 x", kRedo}, RedoCase{"+", kRedo}, RedoCase{".", kRedo},
                      RedoCase{"2E", kRedo}, RedoCase{"E5", kRedo}, RedoCase{"1.2.3", kRedo},
                      RedoCase{"--1", kRedo}, RedoCase{"1-", kRedo}, RedoCase{"&H10", kRedo},
                      // A full-width digit 1 is no digit.
                      RedoCase{"\x82\x50", kRedo}, RedoCase{"2\x81\x40", kRedo}));

// The value decides, not the exponent as written: "0.0000001E316" is 1E309, past the largest
// double of about 1.8E308, and a 1 with 400 zeros overflows without any exponent. "1E39" fits a
// double, so it is returned as infinity instead of being asked again.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheDoubleRange, ReadNumberRedoTest,
    ::testing::Values(RedoCase{"1E309", kOverflowRedo}, RedoCase{"-1E400", kOverflowRedo},
                      RedoCase{"1D99999999999999999999", kOverflowRedo},
                      RedoCase{"1" + std::string(400, '0'), kOverflowRedo},
                      RedoCase{"0.0000001E316", kOverflowRedo}));

TEST(NearestFloatTest, RoundsBeyondTheFloatRangeAsIeeeDoes) {
  const double largest = std::numeric_limits<float>::max();
  // Halfway between the largest float, 0x1.fffffep+127, and 2^128, the next step if the exponent
  // had no limit. The tie goes to the even neighbour, 2^128, and so to infinity; the double just
  // below it still rounds down to the largest float.
  const double halfway = 0x1.ffffffp+127;
  EXPECT_EQ(nearestFloat(std::nextafter(halfway, 0.0)), std::numeric_limits<float>::max());
  EXPECT_EQ(nearestFloat(halfway), kInf);
  EXPECT_EQ(nearestFloat(-halfway), -kInf);
  EXPECT_EQ(nearestFloat(largest), std::numeric_limits<float>::max());
  EXPECT_EQ(nearestFloat(1e300), kInf);
}

struct TextCase {
  std::string line;
  std::string item;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << testing::caseName(c.line); }

class ReadTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadTextTest, ReturnsTheItemAfterOneQuestion) {
  FakeConsole console;
  console.typeLine(GetParam().line);
  EXPECT_EQ(readText(console), GetParam().item) << hexDump(GetParam().line);
  EXPECT_EQ(console.screen(), questioned(GetParam().line));
}

// Outside quotation marks, blanks at both ends are dropped and inner ones kept; inside, commas and
// blanks belong to the item, and a missing closing mark lets it run to the end of the line. A
// quotation mark after the first character is ordinary text. Some literals are split because a hex
// escape takes every hex digit that follows: "\x22a" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadTextTest,
    ::testing::Values(
        TextCase{"", ""}, TextCase{"    ", ""}, TextCase{"TEL", "TEL"},
        TextCase{"  TEL  ", "TEL"}, TextCase{"\t TEL", "TEL"}, TextCase{"A B", "A B"},
        TextCase{"dir/TEL", "dir/TEL"}, TextCase{"a\"b\"", "a\"b\""},
        TextCase{"\"a, b \"", "a, b "}, TextCase{"  \" x,y\"   ", " x,y"},
        TextCase{"\"open, to the end ", "open, to the end "}, TextCase{"\"\"", ""},
        // Double-byte characters whose trail byte is a comma, a quotation
        // mark or a blank (raw bytes from a Shift-JIS terminal) stay whole.
        TextCase{"\x83\x2C" "x", "\x83\x2C" "x"}, TextCase{"\x83\x22" "x\"", "\x83\x22" "x\""},
        TextCase{"\"\x83\x22" "a\"", "\x83\x22" "a"}, TextCase{"abc\x83\x20", "abc\x83\x20"},
        TextCase{"\x83\x20  ", "\x83\x20"}, TextCase{"\x93\x64\x98\x62", "\x93\x64\x98\x62"},
        TextCase{"\x81\x40TEL\x81\x40", "\x81\x40TEL\x81\x40"}));

class ReadTextRedoTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReadTextRedoTest, RepeatsTheQuestion) {
  FakeConsole console;
  console.typeLine(GetParam());
  console.typeLine("OK");
  EXPECT_EQ(readText(console), "OK");
  // The question appears twice, with the message in between, and the rejected line leaves nothing
  // in the item.
  EXPECT_EQ(console.screen(), questioned(GetParam()) + kRedo + questioned("OK"));
}

// A comma outside quotation marks is left over even with nothing behind it, and after a closing
// mark only spaces may follow, not a tab. A doubled mark does not stand for one mark. In the last
// line the first comma is the trail byte of a double-byte character, so the second one causes the
// repetition.
INSTANTIATE_TEST_SUITE_P(LeftOver, ReadTextRedoTest,
                         ::testing::Values("a,b", "abc,", ",", "\"ab\"c", "\"ab\" ,x",
                                           "\"ab\"\t", "\"a\"\"b\"", "\x83\x2C,"));

// The place before the digits holds a minus or a blank, and a blank always follows.
TEST(NumberTextTest, BlankOrMinusDigitsBlank) {
  EXPECT_EQ(numberText(0), " 0 ");
  EXPECT_EQ(numberText(19), " 19 ");
  EXPECT_EQ(numberText(-5), "-5 ");
  EXPECT_EQ(numberText(100), " 100 ");
  EXPECT_EQ(numberText(LLONG_MAX), " 9223372036854775807 ");
  // Its magnitude does not fit a long long, so negating the number before writing its digits would
  // overflow.
  EXPECT_EQ(numberText(LLONG_MIN), "-9223372036854775808 ");
}

}  // namespace
}  // namespace velna
