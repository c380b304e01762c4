// The terminal console on a real pseudo-terminal: its mode and the settings
// put back, line editing with echo, typed keys in order, a break at a wait.
#include "base/console/console_terminal.h"
#include "base/console/console_terminal_posix.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "base/console/console.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::exitStatusOf;
using testing::hexDump;

constexpr int kColumns = 20;
// Only a guard against a hang: every read expects bytes that are coming.
constexpr int kGuardMs = 10000;

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

class TerminalConsoleTest : public ::testing::Test {
 protected:
  explicit TerminalConsoleTest(TextCodec codec = TextCodec::utf8()) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    before_ = settings();
    const InputEncoding encoding = inputEncodingOf(codec);
    console_.emplace(std::make_unique<PosixTerminal>(slave_, slave_, stops_, encoding), std::move(codec));
    end_.emplace(*console_, stops_);
    console_->attach(*end_);
  }
  ~TerminalConsoleTest() override {
    end_.reset();
    console_.reset();
    ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  TerminalConsole& console() { return *console_; }
  termios settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }
  void type(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The next `count` bytes the terminal was sent.
  std::string shown(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, kGuardMs) != 1) break;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // What the terminal was sent up to and including `text`.
  std::string shownUntil(std::string_view text) {
    std::string bytes;
    while (!bytes.ends_with(text)) {
      const std::string more = shown(1);
      if (more.empty()) break;
      bytes += more;
    }
    return bytes;
  }
  void expectShown(const std::string& expected) {
    const std::string got = shown(expected.size());
    EXPECT_EQ(got, expected) << "shown:    " << hexDump(got) << "\nexpected: " << hexDump(expected);
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  StopRequests stops_;
  std::optional<TerminalConsole> console_;
  std::optional<ProgramEnd> end_;
};

TEST_F(TerminalConsoleTest, RunsWithoutCanonicalInputAndEchoKeepsSignalsAndPutsTheSettingsBack) {
  const termios during = settings();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_TRUE(console().interactive());
  end_.reset();
  console_.reset();
  EXPECT_TRUE(sameSettings(settings(), before_));
  EXPECT_NE(settings().c_lflag & ICANON, 0u);
}

TEST_F(TerminalConsoleTest, BackspaceRemovesAWholeDoubleByteCharacter) {
  console().write("P> ");
  type("ab\xE3\x81\x82\x7F" "c\r");
  EXPECT_EQ(console().readLine(), "abc");
  // あ took two columns: two steps back, two blanks, two steps back.
  expectShown("P> ab\xE3\x81\x82\b\b  \b\b" "c\r\n");
}

TEST_F(TerminalConsoleTest, EchoWrapsAtTheEdgeAndBackspaceReturnsToTheLineAbove) {
  console().write("P> ");
  type(std::string(17, 'x') + "\xE3\x81\x82\x7F" "y\r");
  EXPECT_EQ(console().readLine(), std::string(17, 'x') + "y");
  expectShown("P> " + std::string(17, 'x') + "\r\n\xE3\x81\x82\b\b  \b\b\x1b[A\x1b[20C\r\ny\r\n");
}

TEST_F(TerminalConsoleTest, BackspaceOverACharacterThatFilledTheLineCountsFromItsStart) {
  console().write("P> ");
  type(std::string(16, 'x') + "y\x7F\x7F\r");
  EXPECT_EQ(console().readLine(), std::string(15, 'x'));
  expectShown("P> " + std::string(16, 'x') + "y\r\x1b[19C \r\x1b[19C\b \b\r\n");
}

TEST_F(TerminalConsoleTest, KeysWaitInTypingOrderUnechoedAndARefusedCharacterRings) {
  type("\x1b[Ay\xC3\xA9\x1bOP\r");
  EXPECT_EQ(console().waitKey(), std::string("\0\x48", 2));
  EXPECT_EQ(console().waitKey(), "y");
  EXPECT_EQ(console().waitKey(), std::string("\0\x3B", 2));
  EXPECT_EQ(console().waitKey(), "\r");
  EXPECT_EQ(console().pollKey(), "");
  console().write("!");
  expectShown("\a!");
}

TEST_F(TerminalConsoleTest, TypeAheadBecomesTheLineAndControlsShowAsPictures) {
  type("3\t\r");
  EXPECT_EQ(console().waitKey(), "3");
  console().write("\x1b[2J");
  EXPECT_EQ(console().readLine(), "\t");
  expectShown("\xE2\x90\x9B[2J\xE2\x90\x89\r\n");
}

TEST_F(TerminalConsoleTest, ABreakWakesTheLineWaitAndTheReportWaitsForAKey) {
  console().write("P> ");
  type("12");
  stops_.request(StopRequest::Break);
  // The user: reads the screen until the key wait shows, then presses a key
  // until the line end after it shows (keys before the wait are dropped).
  std::string seen;
  std::thread user([&] {
    seen = shownUntil("system");
    for (int tries = 0; tries < 100 && !seen.ends_with("system\r\n"); ++tries) {
      type("x");
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 100) == 1) seen += shown(2);
    }
  });
  const std::optional<int> status = exitStatusOf([&] { (void)console().readLine(); });
  user.join();
  EXPECT_EQ(status, 0);
  // Twenty columns wrap the report's text.
  EXPECT_EQ(seen, "P> *Break*\r\nHit any key to retur\r\nn to system\r\n");
}

TEST_F(TerminalConsoleTest, AHungUpTerminalEndsTheLineWaitAndThenTheProgram) {
  ::close(master_);
  master_ = -1;
  const std::optional<int> status = exitStatusOf([&] { (void)console().readLine(); });
  EXPECT_EQ(status, 0);
  console().write("nobody sees this");
}

// A Shift-JIS terminal: typed bytes are taken as they are.
class ShiftJisTerminalTest : public TerminalConsoleTest {
 protected:
  ShiftJisTerminalTest() : TerminalConsoleTest(TextCodec::shiftJis()) {}
};

TEST_F(ShiftJisTerminalTest, ALeadByteAndTheByteAfterItStayOneCharacter) {
  type("\x83\x2C\x83\x20\x83\x22\x7F\x82\xA0\x7F\r");
  EXPECT_EQ(readText(console()), "\x83\x2C\x83\x20");
  // Pairs that are no character are shown as "??", never as their bytes.
  expectShown("? ??????\b\b  \b\b\x82\xA0\b\b  \b\b\r\n");
}

}  // namespace
}  // namespace velna
