/*
 * Checks how text is made fit for a terminal. Tables of input and expected output run through two
 * escapers: a strict one that reads UTF-8, and a narrow one that touches only ASCII control bytes
 * and so leaves Shift-JIS whole. The rest covers the cut after a number of characters and the
 * one-line failure message.
 */
#include "base/text/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velna {
namespace {

struct Case {
  std::string text;
  std::string shown;
};

TEST(ShownTextTest, EscapesWhatATerminalWouldActOn) {
  // Bytes that form no UTF-8 are escaped one at a time, so 82 A0 93 64 keeps its last byte as the
  // letter d. The backslash is doubled, or a literal \x1B in the text would look like an escaped
  // ESC.
  const std::vector<Case> table = {
      {"TEL.VEL", "TEL.VEL"},
      {"山田 ｶﾀｶﾅ", "山田 ｶﾀｶﾅ"},
      {"TEL\x1b[2J", "TEL\\x1B[2J"},
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
      {"a\tb\r\n", "a\\x09b\\x0D\\x0A"},
      {"\x7f", "\\x7F"},
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},           // C1 CSI
      {"\x82\xa0\x93\x64", "\\x82\\xA0\\x93d"},       // Shift-JIS, not UTF-8
      {"\xc0\xaf", "\\xC0\\xAF"},                     // overlong '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},            // a surrogate
      {"\xe3\x81", "\\xE3\\x81"},                     // cut character
      {"a\\b", "a\\\\b"},
      {"abc\xe2\x80\xae" "cba", "abc\\u202Ecba"},     // right-to-left override
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : table) {
    EXPECT_EQ(shownText(c.text), c.shown) << c.shown;
    // The predicate must agree with the escaper: a\b is printable but comes out doubled, so it
    // does not count as shown as it is.
    EXPECT_EQ(showsAsItIs(c.text), c.text == c.shown) << c.shown;
  }
}

TEST(ShownTextTest, EscapedControlsWritesOnlyTheAsciiControlBytes) {
  const std::vector<Case> table = {
      {"TEL.VEL", "TEL.VEL"},
      {"TEL\x1b[2J", "TEL\\x1B[2J"},
      {"a\tb\r\n\x7f", "a\\x09b\\x0D\\x0A\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"a\\b", "a\\b"},                              // the backslash stays
      {"\x93\x64\x8e\x71\x8e\xe8\x92\xa0", "\x93\x64\x8e\x71\x8e\xe8\x92\xa0"},  // 電子手帳 in Shift-JIS
      {"\x95\x5c\xb1\x1b", "\x95\x5c\xb1\\x1B"},    // 表 ends in 5C; ｱ is one byte
  };
  for (const Case& c : table) EXPECT_EQ(escapedControls(c.text), c.shown) << c.shown;
}

TEST(ShownTextTest, CutsAfterTheLimitWithAnEllipsis) {
  EXPECT_EQ(shownText(std::string(41, 'x')), std::string(40, 'x') + "…");
  EXPECT_EQ(shownText(std::string(40, 'x')), std::string(40, 'x'));
  // The limit counts characters, not bytes: the four kept here take 12 bytes.
  EXPECT_EQ(shownText("電子手帳です", 4), "電子手帳…");
  // Counting comes before escaping, so two ESC bytes fill a limit of 2 although they come out as
  // eight characters.
  EXPECT_EQ(shownText("\x1b\x1b\x1b", 2), "\\x1B\\x1B…");
  // A long text costs only what is shown.
  EXPECT_EQ(shownText(std::string(1 << 20, '\x1b')).size(), 40 * 4 + 3);
}

TEST(ShownTextTest, FailureTextHasOneShape) {
  EXPECT_EQ(failureText("velna-capture", "cannot read the capture", "opening", "R.VEL",
                        "permission denied"),
            "velna-capture: cannot read the capture (opening R.VEL: permission denied)");
  // The name is escaped inside the message, so a file name holding ESC cannot clear the screen.
  EXPECT_EQ(failureText("velna-organizer", "cannot write the log", "creating", "a\x1b[2J",
                        "is a directory"),
            "velna-organizer: cannot write the log (creating a\\x1B[2J: is a directory)");
}

}  // namespace
}  // namespace velna
