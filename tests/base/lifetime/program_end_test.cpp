/*
 * Drives ProgramEnd through its endings (a plain end, a fatal report, giving up, a stop request)
 * and checks what each leaves behind. A test registers resources, runs the ending inside `ending`,
 * which hands back the exit status, and then compares the recorded screen and the log of closings.
 * Because markers, reports and names are recorded as they happen, comparing whole strings and
 * lists also checks the order of the steps. The first tests use the default policy, the later ones
 * a policy with distinct statuses and no key wait.
 */
#include "base/lifetime/program_end.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/text/texts.h"
#include "support/fakes.h"
#include "support/stop_wake.h"

namespace velna {
namespace {

using testing::FakeConsole;
using testing::MemoryFileSystem;

// A scripted console that also shows on its screen when keys are dropped
// ("<DISCARD>") and when a key is waited for ("<WAIT>"); the wait returns a
// key at once, after running `onWaitKey`.
class KeyWaitConsole : public FakeConsole {
 public:
  // Takes nothing from the fake's own queue of keys, so `keysLeft` tells only what was dropped.
  // The marker is written before the hook runs, so it stays on the screen even when the hook ends
  // the program.
  std::string waitKey() override {
    write("<WAIT>");
    if (onWaitKey) onWaitKey();
    return "x";
  }
  void discardKeys() override {
    write("<DISCARD>");
    FakeConsole::discardKeys();
  }
  std::function<void()> onWaitKey;
};

// A resource that notes its closing in a shared log; `onClose` may fail.
class Resource final : public Closable {
 public:
  Resource(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  // The name is logged before the hook, so a close that fails part way still shows in the log.
  void close() override {
    log_.push_back(name_);
    if (onClose) onClose();
  }
  std::function<void()> onClose;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Fixture with one ProgramEnd under the default policy. `console` and `stops` are declared before
// `end`, which is built from them.
class ProgramEndTest : public ::testing::Test {
 protected:
  ProgramEndTest() { console.attach(end); }

  // Runs `body`, which must end the program, and returns the exit status.
  int ending(const std::function<void()>& body) {
    const std::optional<int> status = testing::exitStatusOf(body);
    // ADD_FAILURE lets the function go on to return a value, which an ASSERT macro could not do
    // here. The -1 matches no status expected in these tests.
    if (!status) ADD_FAILURE() << "the program did not end";
    return status.value_or(-1);
  }
  Resource& open(const std::string& name) {
    // Each resource has its own heap allocation, so the returned reference and the registered one
    // stay valid when the vector grows.
    resources.push_back(std::make_unique<Resource>(name, closed));
    end.registerOpen(*resources.back());
    return *resources.back();
  }
  [[nodiscard]] const std::string& screen() const { return console.screen(); }

  StopRequests stops;
  KeyWaitConsole console;
  ProgramEnd end{console, stops};
  std::vector<std::unique_ptr<Resource>> resources;
  std::vector<std::string> closed;
};

// Keys typed ahead are dropped after the prompt is shown and before the wait, so only a key
// pressed in answer counts. The last line break follows the key.
const std::string kKeyWait = "\r\nHit any key to return to system<DISCARD><WAIT>\r\n";

TEST_F(ProgramEndTest, EndProgramClosesWhatIsOpenNewestFirstAndShowsNothing) {
  open("port");
  Resource& listing = open("listing");
  open("capture");
  end.registerClosed(listing);
  // Interactive on purpose: even with someone at the terminal, a plain end asks for no key.
  console.setInteractive(true);
  EXPECT_EQ(ending([&] { end.endProgram(); }), 0);
  EXPECT_EQ(closed, (std::vector<std::string>{"capture", "port"}));
  EXPECT_EQ(screen(), "");
}

TEST_F(ProgramEndTest, RegisteringTwiceClosesOnce) {
  Resource& port = open("port");
  // `open` has already registered it once.
  end.registerOpen(port);
  EXPECT_EQ(ending([&] { end.endProgram(); }), 0);
  EXPECT_EQ(closed, (std::vector<std::string>{"port"}));
}

TEST_F(ProgramEndTest, FatalReportComesBeforeTheClosingAndNamesTheLocation) {
  std::string shownAtClose;
  open("capture").onClose = [&] { shownAtClose = screen(); };
  // Under the default policy a fatal error also ends with 0; the command policy further down gives
  // it 3.
  EXPECT_EQ(ending([&] { end.fatalError(FatalError::FileNotFound, "opening TEL.VEL"); }), 0);
  EXPECT_EQ(screen(), "\r\nFile not found (opening TEL.VEL)\r\n");
  // Equal texts mean that the report was complete when closing began and that nothing was written
  // afterwards.
  EXPECT_EQ(shownAtClose, screen());
  EXPECT_EQ(closed, (std::vector<std::string>{"capture"}));
}

TEST_F(ProgramEndTest, FatalReportWithoutLocationHasNoSuffix) {
  EXPECT_EQ(ending([&] { end.fatalError(FatalError::InputPastEndOfFile, ""); }), 0);
  EXPECT_EQ(screen(), "\r\nInput past end of file\r\n");
}

TEST_F(ProgramEndTest, InteractiveFatalReportWaitsForAKeyAfterClosing) {
  console.setInteractive(true);
  // A key typed ahead. The scripted wait never takes it, so a count of 0 at the end shows that it
  // was discarded.
  console.pressKey("a");
  std::string shownAtClose;
  open("port").onClose = [&] { shownAtClose = screen(); };
  EXPECT_EQ(ending([&] { end.fatalError(FatalError::DeviceUnavailable, "opening /dev/ttyS0"); }),
            0);
  EXPECT_EQ(shownAtClose, "\r\nDevice unavailable (opening /dev/ttyS0)\r\n");
  EXPECT_EQ(screen(), shownAtClose + kKeyWait);
  EXPECT_EQ(console.keysLeft(), 0U);
}

TEST_F(ProgramEndTest, ReportTextsOfEveryKind) {
  const std::vector<std::pair<FatalError, std::string>> table = {
      {FatalError::FileNotFound, "File not found"},
      {FatalError::PathNotFound, "Path not found"},
      {FatalError::PathFileAccessError, "Path/File access error"},
      {FatalError::PermissionDenied, "Permission denied"},
      {FatalError::BadFileName, "Bad file name"},
      {FatalError::TooManyFiles, "Too many files"},
      {FatalError::DiskFull, "Disk full"},
      {FatalError::InputPastEndOfFile, "Input past end of file"},
      {FatalError::DeviceUnavailable, "Device unavailable"},
      {FatalError::CommunicationBufferOverflow, "Communication-buffer overflow"},
      {FatalError::DeviceIoError, "Device I/O error"},
  };
  for (const auto& [kind, text] : table) EXPECT_EQ(reportText(kind), text);
}

TEST_F(ProgramEndTest, CheckPointWithoutRequestReturns) {
  open("port");
  end.checkPoint();
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(screen(), "");
}

TEST_F(ProgramEndTest, BreakShowsBreakAtTheCursorAndEndsWithoutKeyWaitWhenNotInteractive) {
  console.write(texts::kMenuPrompt);
  console.pressKey("1");
  open("port");
  stops.request(StopRequest::Break);
  EXPECT_EQ(ending([&] { end.checkPoint(); }), 0);
  // No line break comes before or after the word: it stands right behind the prompt, and without a
  // terminal nothing follows it.
  EXPECT_EQ(screen(), std::string(texts::kMenuPrompt) + "<DISCARD>*Break*");
  EXPECT_EQ(console.keysLeft(), 0U);
  EXPECT_EQ(closed, (std::vector<std::string>{"port"}));
}

TEST_F(ProgramEndTest, BreakOnATerminalWaitsForAKeyThatOnlyANewRequestInterrupts) {
  console.setInteractive(true);
  open("port");
  // Starts as true so that the test also fails if the key wait never happens.
  bool stillPendingAtWait = true;
  console.onWaitKey = [&] {
    // By the time of the wait the break must be acknowledged: no longer pending and no longer
    // waking. Otherwise the request already being honoured would interrupt the key wait at once.
    stillPendingAtWait = stops.pending() != StopRequest::None || testing::wakes(stops);
  };
  stops.request(StopRequest::Break);
  EXPECT_EQ(ending([&] { end.honourStop(); }), 0);
  EXPECT_EQ(screen(), "<DISCARD>*Break*" + kKeyWait);
  EXPECT_FALSE(stillPendingAtWait);
  EXPECT_EQ(closed, (std::vector<std::string>{"port"}));
}

TEST_F(ProgramEndTest, SecondBreakDuringTheKeyWaitEndsAtOnce) {
  console.setInteractive(true);
  console.onWaitKey = [&] {
    stops.request(StopRequest::Break);
    end.checkPoint();  // as a wait woken by the request does
  };
  stops.request(StopRequest::Break);
  EXPECT_EQ(ending([&] { end.checkPoint(); }), 0);
  // The text stops at the wait marker: the second break is not announced again, and the line break
  // that follows a key is missing because the wait never finished.
  EXPECT_EQ(screen(), "<DISCARD>*Break*\r\nHit any key to return to system<DISCARD><WAIT>");
}

TEST_F(ProgramEndTest, TerminationClosesWithoutMessageOrKeyWait) {
  console.setInteractive(true);
  open("listing");
  stops.request(StopRequest::Terminate);
  stops.request(StopRequest::Break);  // the first request counts
  EXPECT_EQ(ending([&] { end.checkPoint(); }), 0);
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(closed, (std::vector<std::string>{"listing"}));
}

TEST_F(ProgramEndTest, FailureWhileClosingIsReportedOnceAndTheRestIsStillClosed) {
  open("port");
  // Opened last, so closed first. Its fatalError runs inside an ending already under way and cuts
  // short only this close; "port" still follows.
  open("listing").onClose = [&] { end.fatalError(FatalError::DiskFull, "closing TEL.MON"); };
  EXPECT_EQ(ending([&] { end.endProgram(); }), 0);
  EXPECT_EQ(closed, (std::vector<std::string>{"listing", "port"}));
  EXPECT_EQ(screen(), "\r\nDisk full (closing TEL.MON)\r\n");
}

TEST_F(ProgramEndTest, FailureWhileClosingAfterAFatalReportKeepsOneKeyWait) {
  console.setInteractive(true);
  open("port").onClose = [&] { end.fatalError(FatalError::DeviceIoError, "closing the port"); };
  EXPECT_EQ(ending([&] { end.fatalError(FatalError::DiskFull, "writing TEL.MON"); }), 0);
  // Each report brings its own line break before and after, hence the empty line between the two.
  // The key wait comes once, after both.
  EXPECT_EQ(screen(), "\r\nDisk full (writing TEL.MON)\r\n\r\nDevice I/O error (closing the port)\r\n" +
                          kKeyWait);
}

// --- The command mode's policy: statuses that tell, no key wait ---

EndingPolicy commandPolicy() {
  // The three statuses differ from each other and from the default 0, so a status alone tells
  // which path ended the program.
  EndingPolicy policy;
  policy.endStatus = 1;
  policy.failureStatus = 3;
  policy.gaveUpStatus = 5;
  policy.statusFromSignal = true;
  policy.waitForKey = false;
  return policy;
}

// Adds a second ProgramEnd on the same console and stop requests. The inherited `open` still
// registers with `end`, so a test must register the resource again with the object it is about to
// end. The console is interactive, so a missing key wait is due to the policy.
class CommandPolicyTest : public ProgramEndTest {
 protected:
  CommandPolicyTest() {
    console.attach(commandEnd);
    console.setInteractive(true);
  }
  ProgramEnd commandEnd{console, stops, commandPolicy()};
};

TEST_F(CommandPolicyTest, EveryPathEndsWithItsOwnStatusAndNoKeyWait) {
  struct Case {
    std::string what;
    std::function<void(ProgramEnd&)> body;
    int status;
    std::string screen;
  };
  const std::vector<Case> table = {
      {"endProgram", [](ProgramEnd& e) { e.endProgram(); }, 1, ""},
      {"fatalError", [](ProgramEnd& e) { e.fatalError(FatalError::DiskFull, "writing T.VEL"); }, 3,
       "\r\nDisk full (writing T.VEL)\r\n"},
      {"giveUp", [](ProgramEnd& e) { e.giveUp("No answer (awaiting DC1)"); }, 5,
       "\r\nNo answer (awaiting DC1)\r\n"},
  };
  for (const Case& c : table) {
    console.clearRecordedScreen();
    // A new object for each row starts with nothing registered and no ending begun. `end` also
    // knows the port but is never ended here, so the log holds it once.
    ProgramEnd fresh{console, stops, commandPolicy()};
    console.attach(fresh);
    Resource& port = open("port");
    fresh.registerOpen(port);
    closed.clear();
    EXPECT_EQ(ending([&] { c.body(fresh); }), c.status) << c.what;
    EXPECT_EQ(screen(), c.screen) << c.what;
    EXPECT_EQ(closed, (std::vector<std::string>{"port"})) << c.what;
  }
}

TEST_F(CommandPolicyTest, AStopRequestEndsWith128PlusItsSignal) {
  const std::vector<std::tuple<StopRequest, int, int>> table = {
      {StopRequest::Break, kSignalBreak, 130},
      {StopRequest::Terminate, kSignalTerminate, 143},
      {StopRequest::Terminate, kSignalHangUp, 129},
      {StopRequest::Terminate, 0, 143},
  };
  for (const auto& [request, signal, status] : table) {
    // Each row needs its own requests, since the first one counts and a termination cannot be
    // acknowledged away. The statuses are 128 plus the signal, as 128 + 2 = 130 for a break. The
    // row with signal 0 still ends with 143, as a termination would, while the recorded number
    // stays 0.
    StopRequests requests;
    ProgramEnd fresh{console, requests, commandPolicy()};
    console.attach(fresh);
    requests.request(request, signal);
    EXPECT_EQ(ending([&] { fresh.checkPoint(); }), status) << "signal " << signal;
    EXPECT_EQ(requests.signalNumber(), signal);
  }
}

TEST_F(CommandPolicyTest, AFailureWhileEndingKeepsTheFirstEndingsStatus) {
  Resource& listing = open("listing");
  commandEnd.registerOpen(listing);
  listing.onClose = [&] { commandEnd.fatalError(FatalError::DiskFull, "closing T.MON"); };
  // giveUp settles the status as 5; the fatalError raised by the close would give 3 by itself but
  // does not replace it.
  EXPECT_EQ(ending([&] { commandEnd.giveUp("No answer"); }), 5);
}

TEST_F(CommandPolicyTest, TheExitActionRunsOnceWithTheStatusOnceEverythingIsClosed) {
  struct Case {
    std::string what;
    std::function<void(ProgramEnd&)> body;
    int status;
  };
  const std::vector<Case> table = {
      {"endProgram", [](ProgramEnd& e) { e.endProgram(); }, 1},
      {"fatalError", [](ProgramEnd& e) { e.fatalError(FatalError::DiskFull, "writing T.VEL"); }, 3},
      {"giveUp", [](ProgramEnd& e) { e.giveUp("No answer (awaiting DC1)"); }, 5},
      {"a break", [&](ProgramEnd& e) {
         // This row uses the fixture's shared `stops` and comes last, so no other row starts with
         // its request made.
         stops.request(StopRequest::Break, SIGINT);
         e.checkPoint();
       }, 130},
  };
  for (const Case& c : table) {
    ProgramEnd fresh{console, stops, commandPolicy()};
    console.attach(fresh);
    closed.clear();
    fresh.registerOpen(open("port"));
    // A failure while closing ends only that close.
    Resource& listing = open("listing");
    listing.onClose = [&] { fresh.fatalError(FatalError::DiskFull, "closing T.MON"); };
    fresh.registerOpen(listing);
    // The exit action writes to the same log as the closings, so one comparison checks its place,
    // its status and that it ran once. For endProgram the log reads "listing", "port", "exit 1",
    // although the failure in "listing" alone would mean 3.
    fresh.onExit([&](int status) { closed.push_back("exit " + std::to_string(status)); });
    EXPECT_EQ(ending([&] { c.body(fresh); }), c.status) << c.what;
    EXPECT_EQ(closed, (std::vector<std::string>{"listing", "port", "exit " + std::to_string(c.status)}))
        << c.what;
  }
}

TEST_F(ProgramEndTest, TheExitActionComesAfterTheKeyWait) {
  console.setInteractive(true);
  std::string shownAtExit;
  // Keeps the screen as it was when the action ran. It must already hold the whole key wait,
  // including the line break after the key.
  end.onExit([&](int) { shownAtExit = screen(); });
  EXPECT_EQ(ending([&] { end.fatalError(FatalError::DiskFull, "writing TEL.MON"); }), 0);
  EXPECT_EQ(shownAtExit, "\r\nDisk full (writing TEL.MON)\r\n" + kKeyWait);
}

}  // namespace
}  // namespace velna
