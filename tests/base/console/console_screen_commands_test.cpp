// The terminal console's screen bytes divided into text and the cursor and
// clearing commands, as the Windows console carries them out.
#include "base/console/console_screen_commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;
using Kind = ScreenCommand::Kind;

// A text command has the count 0, since only the moves up and right use a count; the comparison
// covers all three fields.
ScreenCommand text(std::string bytes) { return {Kind::Text, std::move(bytes), 0}; }
ScreenCommand up(int count) { return {Kind::Up, {}, count}; }
ScreenCommand right(int count) { return {Kind::Right, {}, count}; }
// Home and clear carry neither text nor a count.
const ScreenCommand kHome{Kind::Home, {}, 0};
const ScreenCommand kClear{Kind::Clear, {}, 0};

struct CommandCase {
  std::string bytes;
  std::vector<ScreenCommand> commands;
};

// The bytes hold escape sequences, so the case is printed by a name made from them.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << testing::caseName(c.bytes); }

class ScreenCommandsTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ScreenCommandsTest, DividesTheBytes) {
  const std::vector<ScreenCommand> commands = screenCommands(GetParam().bytes);
  std::string got;
  // Shows a command as its kind, its text in hex and its count, because a raw sequence in the
  // failure message would act on the terminal.
  for (const ScreenCommand& c : commands) got += std::to_string(static_cast<int>(c.kind)) + ":" + hexDump(c.text) + ":" + std::to_string(c.count) + " ";
  EXPECT_EQ(commands, GetParam().commands) << hexDump(GetParam().bytes) << " gave " << got;
}

// Backspace, "\r", "\n" and the bell stay inside the text; only escape sequences divide it. A
// count that is missing or 0 means 1, so ESC[0C and ESC[C are both right(1), and a huge one is cut
// to 10000.
INSTANTIATE_TEST_SUITE_P(
    TheConsolesOwnBytes, ScreenCommandsTest,
    ::testing::Values(
        CommandCase{"", {}},
        CommandCase{"P> ab\xE3\x81\x82\b\b  \b\b" "c\r\n\a", {text("P> ab\xE3\x81\x82\b\b  \b\b" "c\r\n\a")}},
        CommandCase{"\x1b[H\x1b[2J", {kHome, kClear}},
        // Backspace over a character that started a line: back to the edge above.
        CommandCase{"\b \b\x1b[A\x1b[40C", {text("\b \b"), up(1), right(40)}},
        CommandCase{"\r\x1b[19C \r\x1b[19C", {text("\r"), right(19), text(" \r"), right(19)}},
        CommandCase{"\x1b[3A\x1b[0C\x1b[C", {up(3), right(1), right(1)}},
        CommandCase{"\x1b[99999C", {right(10000)}}));

// A dropped sequence does not divide the text around it: the result is one command "ab", not "a"
// and "b". ESC[1;1H and ESC[J are dropped as well, since only the plain ESC[H and ESC[2J count as
// home and clear. A sequence cut off at the end takes nothing of the text before it.
INSTANTIATE_TEST_SUITE_P(
    OtherSequencesVanishWhole, ScreenCommandsTest,
    ::testing::Values(
        CommandCase{"a\x1b[1;1Hb", {text("ab")}}, CommandCase{"a\x1b[Jb", {text("ab")}},
        CommandCase{"a\x1b[31mb", {text("ab")}}, CommandCase{"a\x1b[?25lb", {text("ab")}},
        CommandCase{"a\x1b" "7b", {text("ab")}}, CommandCase{"a\x1b[12", {text("a")}},
        CommandCase{"a\x1b", {text("a")}}));

}  // namespace
}  // namespace velna
