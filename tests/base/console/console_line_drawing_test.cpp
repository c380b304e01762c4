#include "base/console/console_line_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_line_screen.h"

namespace velna {
namespace {

// The command mode's progress line, redrawn shorter, erased, then its
// closing line: each drawing leaves only itself, and no escape sequence's
// remains show.
TEST(ConsoleLineDrawingTest, TheProgressLineIsRedrawnInPlaceAndErased) {
  testing::FakeLineScreen screen(40);
  drawOnLineScreen("\rwaiting for the organizer on COM1\x1b[K", screen);
  EXPECT_EQ(screen.row(0), "waiting for the organizer on COM1");
  drawOnLineScreen("\r12 items, 1746 characters\x1b[K", screen);
  EXPECT_EQ(screen.row(0), "12 items, 1746 characters");
  drawOnLineScreen("\r\x1b[K", screen);
  EXPECT_EQ(screen.row(0), "");
  drawOnLineScreen("velna: 受信完了！！ TEL.VEL written\n", screen);
  EXPECT_EQ(screen.row(0), "velna: 受信完了！！ TEL.VEL written");
  EXPECT_EQ(screen.line(), 1u);
  EXPECT_EQ(screen.column(), 0u);
}

TEST(ConsoleLineDrawingTest, OtherSequencesAreDroppedWhole) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> table = {
      {"abc\rx\x1b[0K", "x"},
      {"abc\rx\x1b[1K", "xbc"},          // erase to the start: dropped
      {"a\x1b[2Jb", "ab"},
      {"a\x1b[1;31mb\x1b[0m", "ab"},
      {"a\x1b[?25lb", "ab"},
      {"a\x1b]0;title\x07" "b", "ab"},
      {"a\x1b]0;title\x1b\\b", "ab"},
      {"a\x1b(Bb", "ab"},
      {"a\x1b" "7b", "ab"},
      {"a\x1b[", "a"},                   // cut off at the end
      {"a\x1b]0;ti", "a"},
      {"a\x1b", "a"},
  };
  for (const Case& c : table) {
    testing::FakeLineScreen screen(20);
    drawOnLineScreen(c.bytes, screen);
    EXPECT_EQ(screen.row(0), c.shown) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace velna
