#include "backup/char_converter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "base/text/codeset_converter.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;

// The symbols of codes E0 to FF, two bytes each, as the organizer's table
// gives them.
const std::string kSymbols(
    "\x81\x58\x81\x59\x81\xA6\x87\x84\x81\x64\x81\xA7\x81\xA8\x81\xA9"
    "\x81\xAA\x81\xAB\x81\x9E\x85\x3F\x81\x9C\x81\x9B\x81\x9F\x82\xEC"
    "\x8C\x76\x89\x7E\x94\x4E\x8C\x8E\x93\xFA\x81\x7E\x81\x80\x81\x7D"
    "\x91\xE3\x93\xE0\x92\xBC\x87\x95\x83\x95\x83\x96\x85\x3F\x85\x3F",
    64);

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

enum class Expect { Blank, Itself, Symbol };

TEST(ConvertSingleTest, EveryCodeFollowsTheRangeTable) {
  const struct {
    int first;
    int last;
    Expect expect;
  } ranges[] = {
      {0x00, 0x1F, Expect::Blank}, {0x20, 0x5D, Expect::Itself},
      {0x5E, 0x60, Expect::Blank}, {0x61, 0x7A, Expect::Itself},
      {0x7B, 0x7D, Expect::Blank}, {0x7E, 0x7E, Expect::Itself},
      {0x7F, 0xA0, Expect::Blank}, {0xA1, 0xDF, Expect::Itself},
      {0xE0, 0xFF, Expect::Symbol},
  };
  int covered = 0;
  for (const auto& range : ranges) {
    for (int code = range.first; code <= range.last; ++code, ++covered) {
      std::string expected;
      switch (range.expect) {
        case Expect::Blank: expected = " "; break;
        case Expect::Itself: expected = bytes({code}); break;
        case Expect::Symbol: expected = kSymbols.substr((code - 0xE0) * 2, 2); break;
      }
      EXPECT_EQ(hexDump(CharConverter::convertSingle(code)), hexDump(expected))
          << "code " << code;
    }
  }
  EXPECT_EQ(covered, 256);
}

TEST(ConvertSingleTest, EdgesOfTheRanges) {
  const struct {
    int code;
    std::string result;
  } cases[] = {
      {0x1F, " "},    {0x20, " "},    {0x5D, "\x5D"}, {0x5E, " "},
      {0x5F, " "},    {0x60, " "},    {0x61, "a"},    {0x7A, "z"},
      {0x7B, " "},    {0x7C, " "},    {0x7D, " "},    {0x7E, "~"},
      {0x7F, " "},    {0xA0, " "},    {0xA1, "\xA1"}, {0xDF, "\xDF"},
      {0xE0, "\x81\x58"}, {0xE6, "\x81\xA8"}, {0xFF, "\x85\x3F"},
      {0xEB, "\x85\x3F"}, {0xFE, "\x85\x3F"},
      {0x0D, " "},    {0x0A, " "},    {0x00, " "},
      // A token with a minus sign stands for no byte: one blank.
      {-1, " "},      {-15, " "},     {-255, " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexDump(CharConverter::convertSingle(c.code)), hexDump(c.result))
        << "code " << c.code;
  }
}

TEST(SymbolTableTest, HoldsTheOrganizerSymbolsInCodeOrder) {
  std::string table;
  for (const auto& entry : SymbolTable) table += bytes({entry[0], entry[1]});
  EXPECT_EQ(hexDump(table), hexDump(kSymbols));
}

TEST(ConvertPairTest, WorkedExamplesAndEdges) {
  const struct {
    std::string high;
    std::string low;
    std::string result;
  } cases[] = {
      {"30", "21", "\x88\x9F"},  // 亜
      {"4B", "38", "\x96\x57"},  // 妨
      {"25", "60", "\x83\x80"},  // ム, second byte adjusted
      {"60", "21", "\xE0\x9F"},  // 燹
      {"00", "41", "A"},
      {"00", "E6", "\x81\xA8"},
      {"00", "0D", " "},
      {"00", "0A", " "},
      {"00", "0a", " "},  // not the text "000A", but code 0A is a blank too
      {"00", "0d", " "},
      {"21", "21", "\x81\x40"},
      {"5E", "7E", "\x9F\xFC"},
      {"5F", "21", "\xE0\x40"},
      {"7E", "7E", "\xEF\xFC"},
      {"25", "5F", "\x83\x7E"},  // no adjustment at 126
      {"01", "41", "q`"},        // outside the JIS range, not rejected
      {"7F", "21", "\xF0\x40"},
      {"92", "7E", "\xF9\xFC"},
      {"45", "45", "\x93\x64"},  // 電
      {"3C", "6A", "\x8E\xE8"},  // 手
      {"3c", "6a", "\x8E\xE8"},  // token values ignore case
      // High token " 0" is no exact "00": value 0 goes through the arithmetic.
      {" 0", "0A", "\x70\x88"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexDump(CharConverter::convertPair(Token(c.high), Token(c.low))), hexDump(c.result))
        << c.high << " " << c.low;
  }
}

TEST(ConvertPairTest, ValuesAboveFFBecomeTheDoubleByteCodeAtTheirPosition) {
  // A value v above 255 is written as the double-byte code number v - 256 in
  // the order 81 40 ... 81 FC, 82 40 ...; position 188 is 82 40.
  const struct {
    std::string high;
    std::string low;
    std::string result;
  } cases[] = {
      {"9F", "E1", "\x81\x40\x81\x40"},  // first 256, second 256
      {"A0", "82", "\x81\x40\x81\x40"},  // even: 82 + 7E = 256
      {"A0", "81", "\x81\x40\xFF"},      // second 255 is a byte
      {"9E", "FF", "\xFF\x81\xBE"},      // first 255; second 381 (position 125)
      {"DF", "FF", "\x81\x60\x81\x5E"},  // first 288, second 286
      {"E0", "21", "\x82\x54\x9F"},      // first 464
      {"FF", "21", "\x82\x64\x40"},      // first 480
      {"FE", "FF", "\x82\x63\x81\xBE"},  // first 479, second 381
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexDump(CharConverter::convertPair(Token(c.high), Token(c.low))), hexDump(c.result))
        << c.high << " " << c.low;
  }
}

// A token with a minus sign has a negative value, and the steps apply to it
// as to any other: s = (h + 1) / 2 rounded toward minus infinity. Only a high
// token "00" hands the low value to convertSingle, where a negative code is
// a blank.
TEST(ConvertPairTest, NegativeValuesFollowTheSameSteps) {
  const struct {
    std::string high;
    std::string low;
    std::string result;
  } cases[] = {
      {"30", "-F", "\x88\x6F"},  // s 24, first 136; even: -15 + 126 = 111
      {"-1", "41", "\x70\x60"},  // s 0, first 112; odd: 65 + 31 = 96
      {"-2", "41", "\x6F\xBF"},  // s -1 (not 0), first 111; even: 65 + 126 = 191
      {"-1", "21", "\x70\x40"},
      {"21", "-1", "\x81\x1E"},  // odd: -1 + 31 = 30, no adjustment
      {"-F", "-F", "\x69\x10"},  // s -7, first 105; odd: -15 + 31 = 16
      {"-0", "-1", "\x70\x7D"},  // "-0" is no exact "00": value 0, even
      {"00", "-F", " "},          // convertSingle(-15)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexDump(CharConverter::convertPair(Token(c.high), Token(c.low))), hexDump(c.result))
        << c.high << " " << c.low;
  }
}

TEST(ConvertPairTest, NeverGivesALineEnd) {
  const std::string digits = "0123456789ABCDEF";
  for (char h1 : digits) {
    for (char h2 : digits) {
      for (char l1 : digits) {
        for (char l2 : digits) {
          const std::string high{h1, h2};
          const std::string low{l1, l2};
          const std::string result(CharConverter::convertPair(Token(high), Token(low)));
          ASSERT_TRUE(result.size() >= 1 && result.size() <= 4) << high << low;
          ASSERT_EQ(result.find_first_of("\r\n"), std::string::npos) << high << low;
        }
      }
    }
  }
}

// iconv's view of the same characters, independent of the converter: the
// program's codeset converter, which is iconv on Linux (the code pages of
// the system on Windows).
class Iconv {
 public:
  Iconv(const char* to, const char* from) : converter_(to, from) {}
  [[nodiscard]] bool valid() const { return converter_.ok(); }
  // The converted text, or nullopt when iconv has no mapping for it.
  std::optional<std::string> convert(const std::string& input) { return converter_.convertAll(input); }

 private:
  CodesetConverter converter_;
};

TEST(ConvertPairTest, MatchesIconvForEveryJisX0208CharacterBothTablesShare) {
  Iconv fromEucJp("UTF-8", "EUC-JP");
  Iconv toCp932("CP932", "UTF-8");
  Iconv fromCp932("UTF-8", "CP932");
  ASSERT_TRUE(fromEucJp.valid() && toCp932.valid() && fromCp932.valid())
      << "iconv lacks EUC-JP or CP932";
  int assigned = 0;
  int compared = 0;
  for (int row = 0x21; row <= 0x7E; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const std::optional<std::string> character = fromEucJp.convert(bytes({row | 0x80, cell | 0x80}));
      if (!character) continue;
      ++assigned;
      const std::optional<std::string> expected = toCp932.convert(*character);
      // Where CP932 maps the character elsewhere or not at all, the two
      // tables disagree on it.
      if (!expected || fromCp932.convert(*expected) != character) continue;
      ++compared;
      char high[3];
      char low[3];
      std::snprintf(high, sizeof high, "%02X", row);
      std::snprintf(low, sizeof low, "%02x", cell);
      EXPECT_EQ(hexDump(CharConverter::convertPair(Token(high), Token(low))), hexDump(*expected))
          << "JIS " << high << " " << low;
    }
  }
  EXPECT_EQ(assigned, 6879);  // the characters of JIS X 0208
  EXPECT_GT(compared, 6800);
}

}  // namespace
}  // namespace velna
