/*
 * Checks how received text turns into numbers, checksums and record types. hexValue is held to a
 * table of chosen tokens and then to a separately written model over every two-character token.
 * The checksum cases add signed values, as hexValue can return negative ones, and the record type
 * cases require the exact text rather than an equal number.
 */
#include "link/link_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;
using testing::record;

TEST(HexValueTest, FollowsSignAndDigitsOnly) {
  const struct {
    std::string token;
    int value;
  } cases[] = {
      {"3C", 60}, {"3c", 60}, {"3G", 3},  {"G3", 0},    {" 3", 0},  {"+", 0},
      {"-", 0},   {"-F", -15}, {"+F", 15}, {"FF", 255},  {"ff", 255}, {"00", 0},
      {"09", 9},  {"a0", 160}, {"+-", 0},  {"-3G", -3},  {"", 0},   {"0x", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexValue(c.token), c.value) << "token \"" << c.token << "\"";
  }
}

// The value of a two-character text, worked out character by character.
int twoCharacterValue(char first, char second) {
  // Gives 0 to 15 for a hex digit of either case and -1 for anything else, NUL included, as the
  // view leaves out the literal's terminator.
  const auto digit = [](char c) {
    const std::string_view digits = "0123456789abcdef";
    const std::size_t at = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  };
  if (first == '+' || first == '-') {
    // A sign with no digit after it counts as 0, so the -1 from digit is raised to 0 before the
    // sign is applied: "-F" gives -15, "+-" gives 0.
    const int value = std::max(digit(second), 0);
    return first == '-' ? -value : value;
  }
  // A bad first character ends the number at once, so "G3" is 0 although 3 is a digit.
  if (digit(first) < 0) return 0;
  // "3G" keeps the 3 already read, while "3C" is 3 * 16 + 12 = 60.
  return digit(second) < 0 ? digit(first) : digit(first) * 16 + digit(second);
}

TEST(HexValueTest, EveryTwoCharacterTokenFollowsTheRule) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char text[] = {static_cast<char>(first), static_cast<char>(second)};
      // The length is given because text has no terminator and may itself hold NULs.
      const Token token(std::string_view(text, 2));
      const int expected = twoCharacterValue(text[0], text[1]);
      ASSERT_EQ(hexValue(token), expected) << "characters " << first << " " << second;
      // The same characters must give the same value as a Token and as its plain text.
      ASSERT_EQ(hexValue(token.text()), expected) << "characters " << first << " " << second;
    }
  }
}

// Negative sums count too: -15 - 241 = -256 is valid, and so is the empty sum, 0.
TEST(ChecksumTest, ValidExactlyOnMultiplesOf256) {
  const struct {
    std::vector<std::int64_t> values;
    bool ok;
  } cases[] = {
      {{}, true},
      {{0x00, 0x00, 0x00, 0x00, 0x00}, true},
      {{0x01, 0x00, 0x00, 0x02, 0x00, 0xFD}, true},  // 256
      {{0xFF, 0xFF, 0x02}, true},                    // 512
      {{0xFF}, false},                               // 255
      {{0x01, 0x00, 0x00, 0x02, 0x00, 0xFC}, false},  // 255
      {{0x01, 0x00, 0x00, 0x02, 0x00, 0xFE}, false},  // 257
      {{-15, -241}, true},                           // -256
      {{-15, 15}, true},                             // 0
      {{-15}, false},
      {{-1, -255, -256}, true},                      // -512
      {{-257}, false},
  };
  for (const auto& c : cases) {
    Checksum sum;
    for (std::int64_t v : c.values) sum.add(v);
    EXPECT_EQ(sum.ok(), c.ok) << "sum " << sum.sum();
  }
}

TEST(ChecksumTest, ResetStartsAgainFromZero) {
  Checksum sum;
  // 5 alone would fail ok(), so the check below passes only if reset clears it.
  sum.add(5);
  sum.reset();
  EXPECT_EQ(sum.sum(), 0);
  EXPECT_TRUE(sum.ok());
}

// "ff" and "+1" have the hex values 255 and 1, yet match no type: case, signs and spaces all
// count.
TEST(RecordTypeTest, MatchesTypeTextsExactly) {
  const struct {
    std::string text;
    std::optional<RecordType> type;
  } cases[] = {
      {"00", RecordType::Field},   {"80", RecordType::Field},
      {"02", RecordType::Mode},    {"01", RecordType::ItemEnd},
      {"FF", RecordType::TransferEnd},
      {"ff", std::nullopt},        {"fF", std::nullopt},
      {" 1", std::nullopt},        {"1 ", std::nullopt},
      {"03", std::nullopt},        {"+1", std::nullopt},
      {"0", std::nullopt},         {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recordTypeOf(c.text), c.type) << "type \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace velna
