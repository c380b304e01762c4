// The console over pipes: lines and keys from the input, the screen's bytes
// on the output, and the ends of the input.
#include "base/console/console_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "support/console_pipes.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::ConsolePipes;
using testing::exitStatusOf;
using testing::hexDump;

// The members are built in the order they are declared: the console needs the pipes and the stop
// requests, and the program end needs the console.
class StreamConsoleTest : public ::testing::Test {
 protected:
  // The console and the program end refer to each other, so the link back is made once both exist.
  StreamConsoleTest() { console.attach(end); }
  void type(std::string_view bytes) { ASSERT_TRUE(pipes.type(bytes)); }
  void endInput() { pipes.endInput(); }
  // Everything written to the output so far.
  std::string shown() { return pipes.shown(); }

  ConsolePipes pipes;
  StopRequests stops;
  StreamConsole console{pipes.ends(stops), TextCodec::utf8()};
  ProgramEnd end{console, stops};
};

TEST_F(StreamConsoleTest, LinesEndAtLfWithoutTheirCrAndAreEchoed) {
  type("3\r\nabc\n\r\n");
  EXPECT_EQ(console.readLine(), "3");
  EXPECT_EQ(console.readLine(), "abc");
  EXPECT_EQ(console.readLine(), "");
  EXPECT_EQ(shown(), "3\r\nabc\r\n\r\n");
}

TEST_F(StreamConsoleTest, TypedTextIsConvertedAndACharacterWithoutCp932FormRefused) {
  // The bell comes out ahead of the whole echoed line, although the refused character was typed
  // after the first one.
  type("\xE3\x81\x82\xC3\xA9x\n");
  EXPECT_EQ(console.readLine(), "\x82\xA0x");
  EXPECT_EQ(shown(), "\a\xE3\x81\x82x\r\n");
}

TEST_F(StreamConsoleTest, TheLastLineMayLackItsLfThenTheInputIsPastItsEnd) {
  type("TEL");
  endInput();
  EXPECT_EQ(console.readLine(), "TEL");
  // With nothing left to read, a line read ends the program with status 0 and says why.
  EXPECT_EQ(exitStatusOf([&] { (void)console.readLine(); }), 0);
  EXPECT_EQ(shown(), "TEL\r\n\r\nInput past end of file (reading standard input)\r\n");
}

TEST_F(StreamConsoleTest, PollKeyTakesSingleBytesWithoutWaitingAndEndsAtTheInputsEnd) {
  EXPECT_EQ(console.pollKey(), "");
  type("Yn\xE3\x81\x82");
  EXPECT_EQ(console.pollKey(), "Y");
  EXPECT_EQ(console.pollKey(), "n");
  // Keys are single raw bytes: the three UTF-8 bytes of one character arrive as three keys, where
  // readLine would convert them.
  EXPECT_EQ(console.pollKey(), "\xE3");
  EXPECT_EQ(console.waitKey(), "\x81");
  EXPECT_EQ(console.waitKey(), "\x82");
  endInput();
  // An empty string means no key yet; the end of the input instead ends the program, here without
  // a message.
  EXPECT_EQ(exitStatusOf([&] { (void)console.pollKey(); }), 0);
  EXPECT_EQ(shown(), "");
}

TEST_F(StreamConsoleTest, WaitKeyEndsAtTheInputsEnd) {
  endInput();
  EXPECT_EQ(exitStatusOf([&] { (void)console.waitKey(); }), 0);
  EXPECT_EQ(shown(), "");
}

// clearScreen clears nothing; away from the start of a line it ends the line.
TEST_F(StreamConsoleTest, OutputIsConvertedWithCrLfLineEndsAndWrapsAtEighty) {
  // The cursor is at column 0, so this writes nothing.
  console.clearScreen();
  console.writeLine("\x93\x64\x8E\xE8");
  console.write(std::string(78, '-'));
  console.write("\x82\xA0");
  // 78 + 2 = 80 filled the line without ending it; this pair is what brings the line end.
  console.write("\x82\xA0");
  console.beep();
  // The cursor is at column 2, so this call ends the line and the next one finds column 0 and adds
  // nothing.
  console.clearScreen();
  console.clearScreen();
  console.write("T");
  EXPECT_EQ(shown(), "\xE9\x9B\xBB\xE6\x89\x8B\r\n" + std::string(78, '-') +
                         "\xE3\x81\x82\r\n\xE3\x81\x82\a\r\nT");
}

// A break is honoured at a line wait, also when the input has ended with
// it: the break is looked at first.
TEST_F(StreamConsoleTest, ABreakWakesTheLineWait) {
  for (const bool inputEnded : {false, true}) {
    ConsolePipes both;
    // Each round ends its program, so each needs its own pipes, requests and console.
    StopRequests requests;
    StreamConsole piped{both.ends(requests), TextCodec::utf8()};
    ProgramEnd ending{piped, requests};
    piped.attach(ending);
    if (inputEnded) {
      ASSERT_TRUE(both.type("1\n"));
      both.endInput();
      EXPECT_EQ(piped.readLine(), "1");
    }
    piped.write("P> ");
    // The request is made before the wait starts, so the wait must notice one that is already
    // pending.
    requests.request(StopRequest::Break);
    EXPECT_EQ(exitStatusOf([&] { (void)piped.readLine(); }), 0) << inputEnded;
    EXPECT_EQ(both.shown(), std::string(inputEnded ? "1\r\n" : "") + "P> *Break*") << inputEnded;
  }
}

TEST_F(StreamConsoleTest, ATerminationWakesTheKeyWaitQuietly) {
  // Unlike a break, a termination leaves no text on the screen.
  stops.request(StopRequest::Terminate);
  EXPECT_EQ(exitStatusOf([&] { (void)console.waitKey(); }), 0);
  EXPECT_EQ(shown(), "");
}

TEST_F(StreamConsoleTest, DiscardKeysDropsWhatHasBeenTyped) {
  type("abc\n");
  EXPECT_EQ(console.pollKey(), "a");
  // This drops b, c and the LF; a remaining LF would make the next readLine return an empty line.
  console.discardKeys();
  EXPECT_EQ(console.pollKey(), "");
  type("d\n");
  EXPECT_EQ(console.readLine(), "d");
}

TEST_F(StreamConsoleTest, ALongLineKeepsWholeCharactersUpToTheLimit) {
  std::string typed(StreamConsole::kLongestLine - 1, 'x');
  // One byte of room is left and the character needs two in CP932, so it is dropped whole. The y
  // and z after it go too, though y alone would fit.
  type(typed + "\xE3\x81\x82yz\n");
  EXPECT_EQ(console.readLine(), typed);
  EXPECT_FALSE(console.interactive());
}

}  // namespace
}  // namespace velna
