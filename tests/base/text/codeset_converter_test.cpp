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
