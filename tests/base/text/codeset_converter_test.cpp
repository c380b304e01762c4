// One conversion between two codesets: whole texts, where it stops, and a
// conversion iconv does not know.
#include "base/text/codeset_converter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;

TEST(CodesetConverter, ConvertsWholeTextsOrNothing) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  CodesetConverter toEucJp("EUC-JP", "UTF-8");
  ASSERT_TRUE(toEucJp.ok());
  const std::vector<Case> cases = {
      {"", ""},
      {"TEL", "TEL"},
      {"\xE9\x9B\xBB\xE6\x89\x8B", "\xC5\xC5\xBC\xEA"},  // 電手: rows 45 and 3C
      {"\xE2\x91\xA0", std::nullopt},                    // ①: no JIS X 0208 form
      {"a\xE2\x91\xA0" "b", std::nullopt},
      {"\xE9\x9B", std::nullopt},                        // cut off
      {"\xFF", std::nullopt},                            // not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toEucJp.convertAll(c.in), c.out) << hexDump(c.in);
  }
}

TEST(CodesetConverter, StopsAtTheFirstCharacterItCannotConvert) {
  CodesetConverter toCp932("CP932", "UTF-8");
  std::string out = "x";
  EXPECT_EQ(toCp932.convert("ab\xC3\xA9" "cd", out), 2U);  // é has no CP932 form
  EXPECT_EQ(out, "xab");
  out.clear();
  EXPECT_EQ(toCp932.convert("\xE3\x81\x82", out), 3U);  // each call starts afresh
  EXPECT_EQ(out, "\x82\xA0");
}

// Code page 932 as every system of the program converts it: its NEC and
// IBM extensions and the Microsoft forms of ～ － ∥ ￢ ￠ go to Unicode and
// back; a character CP932 holds twice comes back as the one form chosen.
TEST(CodesetConverter, Cp932ExtensionsAndMicrosoftFormsComeBack) {
  struct Case {
    std::string cp932;
    std::string utf8;
    std::string back;
  };
  const std::vector<Case> cases = {
      {"\x87\x40", "\xE2\x91\xA0", "\x87\x40"},  // ① NEC row 13
      {"\x87\x90", "\xE2\x89\x92", "\x81\xE0"},  // ≒ NEC's copy of JIS X 0208's
      {"\xED\x40", "\xE7\xBA\x8A", "\xFA\x5C"},  // 纊 NEC-selected IBM, back as IBM
      {"\xFA\x40", "\xE2\x85\xB0", "\xFA\x40"},  // ⅰ IBM
      {"\xFA\x4A", "\xE2\x85\xA0", "\x87\x54"},  // Ⅰ IBM, back as NEC
      {"\xFA\x58", "\xE3\x88\xB1", "\x87\x8A"},  // ㈱ IBM, back as NEC
      {"\xFA\x55", "\xEF\xBF\xA4", "\xFA\x55"},  // ￤ IBM alone
      {"\xEE\xF9", "\xEF\xBF\xA2", "\x81\xCA"},  // ￢ NEC-selected IBM, back as JIS X 0208
      {"\x81\x60", "\xEF\xBD\x9E", "\x81\x60"},  // ～
      {"\x81\x7C", "\xEF\xBC\x8D", "\x81\x7C"},  // －
      {"\x81\x61", "\xE2\x88\xA5", "\x81\x61"},  // ∥
      {"\x81\xCA", "\xEF\xBF\xA2", "\x81\xCA"},  // ￢
      {"\x81\x91", "\xEF\xBF\xA0", "\x81\x91"},  // ￠
      {"\xF0\x40", "\xEE\x80\x80", "\xF0\x40"},  // the first user-defined character
  };
  CodesetConverter toUtf8("UTF-8", "CP932");
  CodesetConverter toCp932("CP932", "UTF-8");
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf8.convertAll(c.cp932), std::optional<std::string>(c.utf8)) << hexDump(c.cp932);
    EXPECT_EQ(toCp932.convertAll(c.utf8), std::optional<std::string>(c.back)) << hexDump(c.cp932);
  }
}

// The other standards' forms of those characters become CP932's; what has
// no CP932 character stays without one.
TEST(CodesetConverter, OtherFormsTakeCp932sAndTheRestNone) {
  struct Case {
    std::string utf8;
    std::optional<std::string> cp932;
  };
  const std::vector<Case> cases = {
      {"\xE3\x80\x9C", "\x81\x60"},    // 〜 WAVE DASH as ～
      {"\xE2\x88\x92", "\x81\x7C"},    // − MINUS SIGN as －
      {"\xE2\x80\x96", "\x81\x61"},    // ‖ as ∥
      {"\xC2\xAC", "\x81\xCA"},        // ¬ as ￢
      {"\xC2\xA2", "\x81\x91"},        // ¢ as ￠
      {"\xC2\xA3", "\x81\x92"},        // £ as ￡
      {"\xC2\xA5", "\x5C"},            // ¥ as the byte 5C
      {"\xE2\x80\xBE", "\x7E"},        // ‾ as the byte 7E
      {"\xE2\x80\x94", "\x81\x5C"},    // — as ―
      {"\xC2\x80", std::nullopt},      // a C1 control
      {"\xEF\xA3\xB0", std::nullopt},  // U+F8F0, private use beyond CP932's
      {"\xC3\xA9", std::nullopt},      // é: never a look-alike "e"
  };
  CodesetConverter toCp932("CP932", "UTF-8");
  for (const Case& c : cases) {
    EXPECT_EQ(toCp932.convertAll(c.utf8), c.cp932) << hexDump(c.utf8);
  }
  CodesetConverter toUtf8("UTF-8", "CP932");
  EXPECT_EQ(toUtf8.convertAll("\x80"), std::nullopt);
  std::string out;
  EXPECT_EQ(toUtf8.convert("A\xA0" "B", out), 1U);  // A0 is no character
  EXPECT_EQ(out, "A");
}

TEST(CodesetConverter, AnUnknownCodesetConvertsNothing) {
  CodesetConverter unknown("NO-SUCH-CODESET", "UTF-8");
  EXPECT_FALSE(unknown.ok());
  std::string out;
  EXPECT_EQ(unknown.convert("abc", out), 0U);
  EXPECT_EQ(out, "");
  EXPECT_EQ(unknown.convertAll("abc"), std::nullopt);
}

}  // namespace
}  // namespace velna
