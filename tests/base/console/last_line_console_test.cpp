// The console of an unattended run: the last line that holds more than item
// marks, without the marks it starts with.
#include "base/console/last_line_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velna {
namespace {

const std::string kMarks = "#W";

TEST(LastLineConsoleTest, TheLastLineWithoutItemMarks) {
  struct Case {
    std::vector<std::string> lines;  // each written with writeLine
    std::string last;
  };
  const std::vector<Case> table = {
      {{}, ""},
      {{"START", "\x11"}, "\x11"},
      {{"", "Disk full (writing T.VEL.part: no space left on device)"},
       "Disk full (writing T.VEL.part: no space left on device)"},
      {{"some note", "###"}, "some note"},
      {{"###W\x93\x5D\x91\x97\x92\x86\x92\x66"}, "\x93\x5D\x91\x97\x92\x86\x92\x66"},
      {{"#W#CHECK SUM\x83\x47\x83\x89\x81\x5B!", "", "W"}, "CHECK SUM\x83\x47\x83\x89\x81\x5B!"},
      {{"note#W"}, "note#W"},  // marks count only at the start of a line
  };
  for (const Case& c : table) {
    LastLineConsole console(kMarks);
    for (const std::string& line : c.lines) console.writeLine(line);
    EXPECT_EQ(console.lastLine(), c.last) << c.last;
  }
  LastLineConsole console(kMarks);
  console.write("##");
  console.write("!");
  console.write("*Break*");
  EXPECT_EQ(console.lastLine(), "!*Break*") << "an unfinished line counts";
}

TEST(LastLineConsoleTest, OnlyTheGivenCharactersAreMarks) {
  LastLineConsole console("#");
  console.write("###W\r\n");
  EXPECT_EQ(console.lastLine(), "W");
}

// Marks one per item never fill memory; a report after any number of them
// is kept whole, and of a line without end only its tail.
TEST(LastLineConsoleTest, MemoryStaysFlatHoweverMuchIsWritten) {
  LastLineConsole console(kMarks);
  const std::string report =
      "Disk full (writing " + std::string(3000, 'p') + ".VEL.part: no space left on device)";
  console.write(std::string(1'000'000, '#'));
  console.writeLine(report);
  EXPECT_EQ(console.lastLine(), report);
  console.write(std::string(1'000'000, 'x') + "END");
  const std::string last = console.lastLine();
  EXPECT_GE(last.size(), LastLineConsole::kKeptLineLength);
  EXPECT_LE(last.size(), 2 * LastLineConsole::kKeptLineLength);
  EXPECT_EQ(last.substr(last.size() - 4), "xEND");
}

}  // namespace
}  // namespace velna
