// Lines of a text file: line ends, the last line, and the bound on a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/line_reader.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

using tools::kLongestLine;
using tools::LineReader;

// What one pass over a text gave: the lines taken, the status that ended the pass, and the
// reader's line number at that point.
struct Read {
  std::vector<std::string> lines;
  LineReader::Status last = LineReader::Status::End;
  std::size_t lineNumber = 0;
};

// Calls next() until it reports something other than Line. That closing status stays in `last`,
// and no line is stored for it.
Read readAll(const std::string& text) {
  MemoryFileSystem files;
  files.put("T.txt", text);
  Opened<InputFile> input = files.openForReading("T.txt");
  LineReader reader(*input.file);
  Read read;
  std::string line;
  while ((read.last = reader.next(line)) == LineReader::Status::Line) read.lines.push_back(line);
  // Taken after the closing call: at End it equals the lines given, while a refused line has been
  // counted as well, so TooLong on the second line gives 2 with one line stored.
  read.lineNumber = reader.lineNumber();
  return read;
}

// LF and CR LF are both stripped, an empty line still counts, and text after the final line feed
// is a line of its own.
TEST(LineReaderTest, LineEndsAndTheLastLine) {
  const Read read = readAll("a\nb\r\n\nlast");
  EXPECT_EQ(read.lines, (std::vector<std::string>{"a", "b", "", "last"}));
  EXPECT_EQ(read.last, LineReader::Status::End);
  EXPECT_EQ(read.lineNumber, 4u);
}

// The bound covers a line without its end, so kLongestLine bytes followed by CR LF still pass.
TEST(LineReaderTest, ALineAtTheBoundIsTakenOneBeyondItIsRefusedByNumber) {
  const std::string longest(kLongestLine, 'x');
  const struct {
    std::string text;
    std::size_t lines;
    LineReader::Status last;
  } cases[] = {
      {"a\n" + longest + "\nb\n", 3, LineReader::Status::End},
      {"a\n" + longest + "\r\nb", 3, LineReader::Status::End},
      {"a\n" + longest, 2, LineReader::Status::End},
      {"a\n" + longest + "x\nb\n", 1, LineReader::Status::TooLong},
      {"a\n" + longest + "xy", 1, LineReader::Status::TooLong},
      {"a\nb\n" + longest + longest + longest, 2, LineReader::Status::TooLong},
  };
  for (const auto& c : cases) {
    const Read read = readAll(c.text);
    // The size identifies the case in a failure message, as the text itself runs past 64 KiB.
    EXPECT_EQ(read.last, c.last) << c.text.size();
    EXPECT_EQ(read.lines.size(), c.lines) << c.text.size();
    if (c.last == LineReader::Status::TooLong) {
      EXPECT_EQ(read.lineNumber, c.lines + 1) << c.text.size();
    } else {
      EXPECT_EQ(read.lines[1], longest);
    }
  }
  EXPECT_EQ(tools::tooLongReason(), "the line is longer than 65536 bytes");
}

}  // namespace
}  // namespace velna::testing
