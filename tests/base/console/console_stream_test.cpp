// The console over pipes: lines and keys from the input, the screen's bytes
// on the output, and the ends of the input.
#include "base/console/console_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::exitStatusOf;
using testing::hexDump;

// A pipe whose two ends close with it.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeWrite();
    ::close(read);
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  int read;
  int write;
};

class StreamConsoleTest : public ::testing::Test {
 protected:
  StreamConsoleTest() {
    ::fcntl(output.read, F_SETFL, O_NONBLOCK);
    console.attach(end);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(input.write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void endInput() { input.closeWrite(); }
  // Everything written to the output so far.
  std::string shown() {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(output.read, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }

  Pipe input;
  Pipe output;
  StopRequests stops;
  StreamConsole console{input.read, output.write, stops, TextCodec::utf8()};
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
  type("\xE3\x81\x82\xC3\xA9x\n");
  EXPECT_EQ(console.readLine(), "\x82\xA0x");
  EXPECT_EQ(shown(), "\a\xE3\x81\x82x\r\n");
}

TEST_F(StreamConsoleTest, TheLastLineMayLackItsLfThenTheInputIsPastItsEnd) {
  type("TEL");
  endInput();
  EXPECT_EQ(console.readLine(), "TEL");
  EXPECT_EQ(exitStatusOf([&] { (void)console.readLine(); }), 0);
  EXPECT_EQ(shown(), "TEL\r\n\r\nInput past end of file (reading standard input)\r\n");
}

TEST_F(StreamConsoleTest, PollKeyTakesSingleBytesWithoutWaitingAndEndsAtTheInputsEnd) {
  EXPECT_EQ(console.pollKey(), "");
  type("Yn\xE3\x81\x82");
  EXPECT_EQ(console.pollKey(), "Y");
  EXPECT_EQ(console.pollKey(), "n");
  EXPECT_EQ(console.pollKey(), "\xE3");
  EXPECT_EQ(console.waitKey(), "\x81");
  EXPECT_EQ(console.waitKey(), "\x82");
  endInput();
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
  console.clearScreen();
  console.writeLine("\x93\x64\x8E\xE8");
  console.write(std::string(78, '-'));
  console.write("\x82\xA0");
  console.write("\x82\xA0");
  console.beep();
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
    Pipe in;
    Pipe out;
    StopRequests requests;
    StreamConsole piped{in.read, out.write, requests, TextCodec::utf8()};
    ProgramEnd ending{piped, requests};
    piped.attach(ending);
    ::fcntl(out.read, F_SETFL, O_NONBLOCK);
    if (inputEnded) {
      ASSERT_EQ(::write(in.write, "1\n", 2), 2);
      in.closeWrite();
      EXPECT_EQ(piped.readLine(), "1");
    }
    piped.write("P> ");
    requests.request(StopRequest::Break);
    EXPECT_EQ(exitStatusOf([&] { (void)piped.readLine(); }), 0) << inputEnded;
    char buffer[256];
    const ssize_t n = ::read(out.read, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              std::string(inputEnded ? "1\r\n" : "") + "P> *Break*")
        << inputEnded;
  }
}

TEST_F(StreamConsoleTest, ATerminationWakesTheKeyWaitQuietly) {
  stops.request(StopRequest::Terminate);
  EXPECT_EQ(exitStatusOf([&] { (void)console.waitKey(); }), 0);
  EXPECT_EQ(shown(), "");
}

TEST_F(StreamConsoleTest, DiscardKeysDropsWhatHasBeenTyped) {
  type("abc\n");
  EXPECT_EQ(console.pollKey(), "a");
  console.discardKeys();
  EXPECT_EQ(console.pollKey(), "");
  type("d\n");
  EXPECT_EQ(console.readLine(), "d");
}

TEST_F(StreamConsoleTest, ALongLineKeepsWholeCharactersUpToTheLimit) {
  std::string typed(StreamConsole::kLongestLine - 1, 'x');
  type(typed + "\xE3\x81\x82yz\n");
  EXPECT_EQ(console.readLine(), typed);
  EXPECT_FALSE(console.interactive());
}

}  // namespace
}  // namespace velna
