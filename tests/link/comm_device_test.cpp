// The serial port on a Windows COM port, over a fake of the comm calls:
// what it opens and sets, how the driver's codes and flags fail its calls,
// what it counts as waiting and holds in flight, and how it closes.
#include "link/comm_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text/texts.h"
#include "link/device_serial_port.h"
#include "support/fake_comm.h"
#include "support/fakes.h"
#include "support/port_calls.h"

namespace velna {
namespace {

using testing::FakeComm;
using testing::Harness;

// Each test hands a DeviceSerialPort an opener that leads to a FakeComm, so the port's own logic
// runs against scripted driver answers. A test sets up the fake (a call that fails, error flags,
// characters to receive, something to do while the port waits), drives the port, then compares the
// fake's call log and the console's screen. Failures are checked in two forms: as the PortStatus a
// call returns, with the screen still empty, or through endingOf, which turns it into the
// program's exit and report. Table tests build a new harness, fake and port for each row, so no
// row sees another's state.
constexpr const char* kRefused =
    "\r\nDevice unavailable (opening COM3: the device refused the line settings 9600 baud, 8 data "
    "bits, no parity)\r\n";

class CommDeviceTest : public ::testing::Test {
 protected:
  // The result is dropped because a test may have closed the port already, ended it with a
  // failure, or never opened it, as the table tests do with their own ports.
  void TearDown() override { (void)port_.close(); }

  // Opens the port; nullopt when it opened, else the program's exit.
  std::optional<int> open(SerialConfig config = SerialConfig::Backup) {
    return testing::endingOf(harness_, [&] { return port_.open(config); });
  }
  std::optional<int> run(const std::function<void()>& body) { return harness_.runUntilExit(body); }
  [[nodiscard]] const std::string& screen() const { return harness_.console.screen(); }
  // The calls logged since `from`.
  [[nodiscard]] std::vector<std::string> callsFrom(std::size_t from) const {
    // Needs `from` to be no larger than the log. The tests take it from calls.size() just before
    // the step they watch, so the calls made by open stay out of the comparison.
    return {comm_.calls.begin() + static_cast<std::ptrdiff_t>(from), comm_.calls.end()};
  }

  // The order of these members matters: the fake takes the harness's stops, and the port takes
  // both. Destruction runs in reverse, so the port, which closes an open device when destroyed,
  // goes while the other two still exist.
  Harness harness_;
  FakeComm comm_{harness_.stops};
  DeviceSerialPort port_{"COM3", harness_.end, harness_.stops, testing::fakeCommOpener(comm_)};
};

TEST_F(CommDeviceTest, TheNameIsOpenedAsADevicePath) {
  // A bare name gets the device prefix, lower case is raised, and a name that has the prefix
  // already does not get it twice. Windows needs the prefix for ports from COM10 up, which a bare
  // name does not open.
  for (const char* name : {"COM3", "com3", "\\\\.\\COM3"}) {
    Harness harness;
    FakeComm comm{harness.stops};
    DeviceSerialPort port{name, harness.end, harness.stops, testing::fakeCommOpener(comm)};
    EXPECT_EQ(testing::endingOf(harness, [&] { return port.open(SerialConfig::Backup); }), std::nullopt)
        << name;
    EXPECT_EQ(comm.openedPaths, std::vector<std::string>{"\\\\.\\COM3"}) << name;
    testing::ok(port.close());
  }
}

TEST_F(CommDeviceTest, OpenErrorsAreReportedAsOnLinux) {
  struct Case {
    int error;
    bool nameFound;
    const char* reason;
  };
  // The flag decides whether the report can list the ports found. The list shows for the two
  // not-found codes only: the busy and system-error rows have the flag set too, and their reports
  // leave it out.
  const Case cases[] = {
      {comm::kFileNotFound, true, "no such device; found: COM1, COM4"},
      {comm::kPathNotFound, true, "no such device; found: COM1, COM4"},
      {comm::kFileNotFound, false, "no such device"},
      // Windows gives a port that another program holds to none else.
      {comm::kAccessDenied, true, "busy: another program is using it"},
      {comm::kSharingViolation, true, "busy: another program is using it"},
      {comm::kGenFailure, true, "system error 31"},
  };
  for (const Case& c : cases) {
    Harness harness;
    FakeComm comm{harness.stops};
    comm.openError = c.error;
    DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm, c.nameFound)};
    // 0 is the program's exit code after the report, not a sign that open worked; an open that
    // works gives nullopt.
    EXPECT_EQ(testing::endingOf(harness, [&] { return port.open(SerialConfig::Backup); }), 0) << c.error;
    EXPECT_EQ(harness.console.screen(), std::string("\r\nDevice unavailable (opening COM3: ") + c.reason + ")\r\n")
        << c.error;
  }
}

TEST_F(CommDeviceTest, EachConfigurationIsSetInTheDcbAndTheRestKept) {
  for (const SerialConfig config : {SerialConfig::Backup, SerialConfig::Restore}) {
    Harness harness;
    FakeComm comm{harness.stops};
    // Set before open, so that the three flags show both sides of the rule: this one must survive,
    // while outX and nullStrip must be cleared, as they would hold back or drop characters of the
    // data.
    comm.state.txContinueOnXoff = true;  // not the port's to change
    comm.state.outX = true;
    comm.state.nullStrip = true;
    DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm)};
    ASSERT_EQ(testing::endingOf(harness, [&] { return port.open(config); }), std::nullopt);

    // Fields not assigned here keep CommLineState's defaults and are compared as well, so a
    // setting that the port wrongly carries over from the device fails the test.
    CommLineState want;
    want.baudRate = 9600;
    want.byteSize = 8;
    want.parity = CommParity::None;
    // The one setting that depends on the configuration: two stop bits for a backup, one for a
    // restore.
    want.stopBits = config == SerialConfig::Backup ? CommStopBits::Two : CommStopBits::One;
    want.binary = true;
    want.txContinueOnXoff = true;
    want.dtrControl = CommDtrControl::Enable;
    want.rtsControl = CommRtsControl::Disable;
    EXPECT_EQ(comm.state, want);
    CommTimeouts timeouts;
    // With the interval and the multiplier both at kForever and a constant of 1000, Windows ends a
    // read as soon as a character is there, or after 1000 ms with none. A read thus neither waits
    // for a full buffer nor stays pending without end.
    timeouts.readInterval = CommTimeouts::kForever;
    timeouts.readTotalMultiplier = CommTimeouts::kForever;
    timeouts.readTotalConstant = 1000;
    EXPECT_EQ(comm.timeouts, timeouts);
    // The order carries meaning. The first getState finds the settings to put back later, and the
    // second reads back what the driver made of setState. getTimeouts must come before setTimeouts
    // for the same reason as the first getState. The purge comes last, after the line has its new
    // settings.
    EXPECT_EQ(comm.calls, (std::vector<std::string>{"getState", "setState", "getState", "setQueueSizes",
                                                    "getTimeouts", "setTimeouts", "SETDTR", "CLRRTS",
                                                    "purge in out"}));
    testing::ok(port.close());
  }
}

TEST_F(CommDeviceTest, SettingsReadBackOtherwiseAreRefused) {
  struct Case {
    const char* name;
    std::function<void(CommLineState&)> change;
    bool refused;
  };
  const Case cases[] = {
      {"baud rate", [](CommLineState& s) { s.baudRate = 19200; }, true},
      {"data bits", [](CommLineState& s) { s.byteSize = 7; }, true},
      {"stop bits", [](CommLineState& s) { s.stopBits = CommStopBits::One; }, true},
      {"parity", [](CommLineState& s) { s.parity = CommParity::Even; }, true},
      {"XON/XOFF", [](CommLineState& s) { s.outX = true; }, true},
      {"CTS flow", [](CommLineState& s) { s.outxCtsFlow = true; }, true},
      {"RTS handshake", [](CommLineState& s) { s.rtsControl = CommRtsControl::Handshake; }, true},
      {"NUL stripping", [](CommLineState& s) { s.nullStrip = true; }, true},
      // A port without modem lines reads them back as it likes.
      {"modem lines", [](CommLineState& s) {
         // Both values are the opposite of what the port sets (DTR enabled, RTS disabled), and
         // open must still accept them.
         s.dtrControl = CommDtrControl::Disable;
         s.rtsControl = CommRtsControl::Enable;
       }, false},
  };
  for (const Case& c : cases) {
    Harness harness;
    FakeComm comm{harness.stops};
    // setState itself succeeds here; only what is read back differs. The port therefore has to
    // compare the two states and cannot rely on the driver's success code.
    comm.readBack = c.change;
    DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm)};
    const std::optional<int> exit =
        testing::endingOf(harness, [&] { return port.open(SerialConfig::Backup); });
    EXPECT_EQ(exit, c.refused ? std::optional<int>(0) : std::nullopt) << c.name;
    EXPECT_EQ(harness.console.screen(), c.refused ? kRefused : "") << c.name;
    // Runs for the refused rows too: closing a port whose open failed has to succeed.
    testing::ok(port.close());
  }
}

TEST_F(CommDeviceTest, APortWithoutModemLinesOpensAndOtherSetUpFailuresDoNot) {
  struct Case {
    const char* call;
    int error;
    const char* screen;
  };
  // Both the call and the code decide. SETDTR with kNotSupported is passed over, but SETDTR with
  // kGenFailure ends the open, as does a failure of the state, timeout or purge calls.
  const Case cases[] = {
      {"SETDTR", comm::kNotSupported, ""},
      {"CLRRTS", comm::kNotSupported, ""},
      {"SETDTR", comm::kGenFailure, "\r\nDevice unavailable (opening COM3: system error 31)\r\n"},
      {"getState", comm::kBadCommand, "\r\nDevice unavailable (opening COM3: system error 22)\r\n"},
      {"setState", comm::kInvalidParameter, "\r\nDevice unavailable (opening COM3: system error 87)\r\n"},
      {"setTimeouts", comm::kGenFailure, "\r\nDevice unavailable (opening COM3: system error 31)\r\n"},
      {"purge", comm::kGenFailure, "\r\nDevice unavailable (opening COM3: system error 31)\r\n"},
  };
  for (const Case& c : cases) {
    Harness harness;
    FakeComm comm{harness.stops};
    comm.failing[c.call] = c.error;
    DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm)};
    (void)testing::endingOf(harness, [&] { return port.open(SerialConfig::Restore); });
    EXPECT_EQ(harness.console.screen(), c.screen) << c.call << " " << c.error;
    // An empty screen marks the rows where open should have worked. Reading two characters then
    // shows that the port is usable, not merely silent.
    if (std::string(c.screen).empty()) {
      comm.inbound = "ok";
      EXPECT_EQ(testing::read(port, 2), "ok") << c.call;
    }
    testing::ok(port.close());
  }
}

TEST_F(CommDeviceTest, ErrorFlagsEndTheProgramAtTheNextRead) {
  struct Case {
    unsigned flags;
    std::string report;
  };
  const std::string overflow =
      "Communication-buffer overflow (receiving from COM3: characters were lost: the driver's receiver "
      "overran)";
  const std::string lineError =
      "Device I/O error (receiving from COM3: framing, parity or break error counted by the driver)";
  const std::string overrun =
      "Device I/O error (receiving from COM3: characters were lost: the driver's receiver overran)";
  // The two combined rows fix the precedence: a line error is reported before an overrun, and an
  // overrun before an overflow of the receive queue.
  const Case cases[] = {
      {comm::kOverrun, overrun},
      {comm::kRxOver, overflow},
      {comm::kFrame, lineError},
      {comm::kRxParity, lineError},
      {comm::kBreak, lineError},
      {comm::kFrame | comm::kOverrun, lineError},  // a line error first, as on Linux
      {comm::kOverrun | comm::kRxOver, overrun},
  };
  for (const Case& c : cases) {
    Harness harness;
    FakeComm comm{harness.stops};
    DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm)};
    testing::ok(port.open(SerialConfig::Backup));
    comm.inbound = "ab";
    // This read takes both characters from the driver and hands out one, so "b" is already in the
    // port's buffer when the flags are set.
    EXPECT_EQ(testing::read(port, 1), "a") << c.flags;
    // Set by the driver after the port's last read from it.
    comm.errors = c.flags;
    comm.inbound = "cd";
    // "b" comes from the buffer without asking the driver, so it is still delivered. The next call
    // has to go to the driver, meets the flags and fails, and "cd" is not handed out.
    EXPECT_EQ(testing::read(port, 1), "b") << c.flags;
    EXPECT_EQ(testing::endingOf(harness, [&] { return port.readChars(1).failure; }), 0) << c.flags;
    EXPECT_EQ(harness.console.screen(), "\r\n" + c.report + "\r\n") << c.flags;
  }
}

TEST_F(CommDeviceTest, FlagsOfNoErrorGiveNoFailure) {
  ASSERT_EQ(open(), std::nullopt);
  comm_.inbound = "abc";
  EXPECT_EQ(testing::read(port_, 2), "ab");
  comm_.errors = 0;
  comm_.inbound += "d";
  // "c" was left in the buffer by the first read and "d" comes from the driver, so this read
  // crosses from one to the other and passes the check of the flags.
  EXPECT_EQ(testing::read(port_, 2), "cd");
  EXPECT_EQ(screen(), "");
}

// A pulled USB adapter ends the transfers under way, or the next one, with
// one of several codes, depending on its driver; a pseudo-terminal under
// Wine whose other end closed gives ERROR_BROKEN_PIPE.
TEST_F(CommDeviceTest, AnyFailureOfAReadOrWriteTheDeviceDidNotCancelIsAGoneDevice) {
  // kOperationAborted is also how Windows ends a transfer that the program itself cancelled. The
  // port must therefore know whether it asked for the cancel, as the code alone does not tell.
  const int codes[] = {comm::kAccessDenied,      comm::kBadCommand,         comm::kGenFailure,
                       comm::kOperationAborted, comm::kDeviceNotConnected, comm::kBrokenPipe};
  struct Way {
    const char* name;
    std::function<PortStatus(FakeComm&, SerialPort&, int code)> fail;
    const char* doing;
  };
  const Way ways[] = {
      // Only the transfer under way fails: a device that took it for a cancel
      // of its own would wait for ever on the next.
      {"a read under way",
       [](FakeComm& comm, SerialPort& port, int code) {
         comm.onWait = [code](FakeComm& c) {
           if (c.waits == 1) c.readUnderWayEnds = code;
         };
         return port.readChars(1).failure;
       },
       "receiving from"},
      {"a read that starts",
       [](FakeComm& comm, SerialPort& port, int code) {
         comm.failing["read"] = code;
         return port.readChars(1).failure;
       },
       "receiving from"},
      {"a write that starts",
       [](FakeComm& comm, SerialPort& port, int code) {
         comm.failing["write"] = code;
         return port.write("x");
       },
       "sending to"},
      {"a write under way",
       [](FakeComm& comm, SerialPort& port, int code) {
         // The first write stays under way and returns success. Its later failure can only come
         // back from the next call, here the write of "y".
         comm.writesWait = true;
         testing::ok(port.write("x"));
         comm.writeUnderWayEnds = code;
         return port.write("y");
       },
       "sending to"},
  };
  for (const Way& way : ways) {
    for (const int code : codes) {
      Harness harness;
      FakeComm comm{harness.stops};
      DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm)};
      testing::ok(port.open(SerialConfig::Restore));
      // The returned status is compared directly, without endingOf. This is why the screen must
      // still be empty: the port hands the failure back and reports nothing itself.
      EXPECT_EQ(way.fail(comm, port, code),
                PortFailure::device(FatalError::DeviceIoError,
                                    std::string(way.doing) + " COM3: the device went away"))
          << way.name << " " << code;
      EXPECT_EQ(harness.console.screen(), "") << way.name << " " << code;
    }
  }
}

TEST_F(CommDeviceTest, TheBreakKeyWhileAReadWaitsEndsWithTheBreakAndTheReadCancelledIsNoFailure) {
  ASSERT_EQ(open(), std::nullopt);
  // The request is made from within the wait, when the read has already been started. This is what
  // puts "cancel read" in the log below.
  comm_.onWait = [](FakeComm& c) { c.stops.request(StopRequest::Break); };
  const std::size_t from = comm_.calls.size();
  EXPECT_EQ(testing::endingOf(harness_, [&] { return port_.readChars(1).failure; }), 0);
  EXPECT_EQ(screen(), texts::kBreak);
  // The close that the ending makes drains the line as ever, drops the
  // modem lines and puts back the settings; the read under way is cancelled
  // as the port lets the device go.
  EXPECT_EQ(callsFrom(from),
            (std::vector<std::string>{"flush", "CLRDTR", "CLRRTS", "setState", "setTimeouts", "cancel read",
                                      "close"}));
}

TEST_F(CommDeviceTest, TheWaitingCountIsTheBufferAndTheDriversQueueUpTo256) {
  ASSERT_EQ(open(), std::nullopt);
  comm_.inbound = std::string(10, 'x');
  // Counting must not take anything from the driver: the ten characters are all in its queue, and
  // no read has been made.
  EXPECT_EQ(port_.pendingCount(), 10);
  EXPECT_TRUE(comm_.readCapacities.empty());

  comm_.inbound += std::string(290, 'y');
  EXPECT_EQ(port_.pendingCount(), 256);
  EXPECT_EQ(testing::read(port_, 10), std::string(10, 'x'));
  // 246 in the buffer and 44 in the driver, counted up to 256.
  EXPECT_EQ(port_.pendingCount(), 256);
  EXPECT_EQ(comm_.inbound.size(), 44u);
  (void)testing::read(port_, 100);
  // The read of 100 is served from the buffer: 246 - 100 = 146 remain there, and with the driver's
  // 44 the count is 190, now under the limit.
  EXPECT_EQ(port_.pendingCount(), 190);
  for (const std::size_t asked : comm_.readCapacities) EXPECT_LE(asked, 256u);
}

TEST_F(CommDeviceTest, AtMost512CharactersAreInFlightCountingWhatTheDriverHolds) {
  ASSERT_EQ(open(SerialConfig::Restore), std::nullopt);
  // These take up part of the limit at the start: with 100 held, only 512 - 100 = 412 of the text
  // may go out at first.
  comm_.outQueue = 100;  // from before: the driver still sends it
  comm_.onWait = [](FakeComm& c) { c.outQueue = std::max(0, c.outQueue - 16); };  // the line's pace
  std::string text;
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  testing::ok(port_.write(text));
  // write may return before all of the text has reached the driver, so only a prefix is checked
  // here; close has to send the rest.
  EXPECT_EQ(comm_.written, text.substr(0, comm_.written.size()));
  testing::ok(port_.close());
  EXPECT_EQ(comm_.written, text);
  // Must stop the test when nothing was logged, since max_element on an empty list gives an end
  // iterator that may not be dereferenced.
  ASSERT_FALSE(comm_.heldAfterWrites.empty());
  for (const int held : comm_.heldAfterWrites) EXPECT_LE(held, 512);
  // The limit has to be reached as well as kept; a port that held back too much would pass the
  // loop above but fail here.
  EXPECT_EQ(*std::max_element(comm_.heldAfterWrites.begin(), comm_.heldAfterWrites.end()), 512);
  EXPECT_EQ(screen(), "");
}

TEST_F(CommDeviceTest, AWriteUnderWayCountsInFlightUntilItEndsWhatTheDriverReports) {
  ASSERT_EQ(open(SerialConfig::Restore), std::nullopt);
  // A driver that counts in cbOutQue only its own queue, not the write under
  // way; the line sends each write by the next wait.
  comm_.queueCountsWrites = false;
  comm_.writesWait = true;
  // Ends the write under way at each wait. The second text is thus split: 512 - 500 = 12
  // characters go beside the first write, and the other 500 - 12 = 488 after a wait has made room.
  comm_.onWait = [](FakeComm& c) { c.writeLeft = 0; };
  testing::ok(port_.write(std::string(500, 'a')));
  testing::ok(port_.write(std::string(500, 'b')));
  testing::ok(port_.close());
  EXPECT_EQ(comm_.written, std::string(500, 'a') + std::string(500, 'b'));
  // While the first was under way, only the rest of 512 went after it.
  EXPECT_EQ(comm_.writeSizes, (std::vector<std::size_t>{500, 12, 488}));
  EXPECT_EQ(screen(), "");
}

TEST_F(CommDeviceTest, ARunStopsAfterItsFirstCharacterWhenEnoughWaitBeforeIt) {
  struct Case {
    int arrived;
    int waiting;
    std::size_t sent;
  };
  // The count that has arrived is compared with `waiting`: 0 and 1 are below 2, so all six
  // characters go; 2 and 5 reach it, so the run stops. Even then one character is sent, never
  // none.
  const Case cases[] = {{0, 2, 6}, {1, 2, 6}, {2, 2, 1}, {5, 2, 1}};
  for (const Case& c : cases) {
    Harness harness;
    FakeComm comm{harness.stops};
    DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm)};
    testing::ok(port.open(SerialConfig::Restore));
    comm.inbound = std::string(static_cast<std::size_t>(c.arrived), '\x13');
    comm.onWait = [](FakeComm& line) { line.outQueue = 0; };  // sent at once
    const PortRun run = port.writeRun("abcdef", c.waiting);
    testing::ok(run.failure);
    EXPECT_EQ(run.sent, c.sent) << c.arrived;
    EXPECT_EQ(comm.written, std::string("abcdef").substr(0, c.sent)) << c.arrived;
    testing::ok(port.close());
  }
}

TEST_F(CommDeviceTest, CloseWaitsForTheQueueThenFlushesDropsTheModemLinesAndPutsBackTheSettings) {
  ASSERT_EQ(open(SerialConfig::Restore), std::nullopt);
  testing::ok(port_.write("abc"));
  // One character leaves per wait, so "abc" takes three waits before the queue is empty.
  comm_.onWait = [](FakeComm& c) { c.outQueue = std::max(0, c.outQueue - 1); };
  const std::size_t from = comm_.calls.size();
  testing::ok(port_.close());
  EXPECT_EQ(comm_.written, "abc");
  // The waiting is done before the flush, not in it. That wait is where a stop request can cut the
  // sending short, as the next test shows.
  EXPECT_EQ(comm_.outQueueAtFlush, 0);  // the line had sent it
  EXPECT_EQ(callsFrom(from), (std::vector<std::string>{"flush", "CLRDTR", "CLRRTS", "setState", "setTimeouts",
                                                          "close"}));
  EXPECT_EQ(screen(), "");
}

TEST_F(CommDeviceTest, TheBreakKeyWhileCloseWaitsForTheQueueEndsWithTheBreakAndDropsTheRest) {
  ASSERT_EQ(open(SerialConfig::Restore), std::nullopt);
  testing::ok(port_.write("abc"));  // the line never sends it
  comm_.onWait = [](FakeComm& c) { c.stops.request(StopRequest::Break); };
  const std::size_t from = comm_.calls.size();
  EXPECT_EQ(testing::endingOf(harness_, [&] { return port_.close(); }), 0);
  EXPECT_EQ(screen(), texts::kBreak);
  // "purge out" stands in place of "flush", as a flush would wait for characters that the line
  // never sends. The rest of the close is the same as without a break.
  EXPECT_EQ(callsFrom(from), (std::vector<std::string>{"purge out", "CLRDTR", "CLRRTS", "setState",
                                                          "setTimeouts", "close"}));
}

// The DCB and the timeouts that open found are there again after every
// ending, but for the modem lines' controls, which end at DISABLE so that
// no line comes up again; a device that went away takes nothing, and that
// is not reported.
TEST_F(CommDeviceTest, TheDcbAndTheTimeoutsFoundAtOpenArePutBackOnEveryEnding) {
  // Line speed, data format and flow control all differ from what a backup sets, so a field that
  // is not put back shows up in the comparison.
  CommLineState user;
  user.baudRate = 115200;
  user.byteSize = 7;
  user.parity = CommParity::Even;
  user.stopBits = CommStopBits::OnePointFive;
  user.binary = true;
  user.parityCheck = true;
  user.outxCtsFlow = true;
  user.outxDsrFlow = true;
  user.outX = true;
  user.inX = true;
  user.txContinueOnXoff = true;
  user.dtrControl = CommDtrControl::Handshake;
  user.rtsControl = CommRtsControl::Toggle;
  const CommTimeouts userTimeouts{10, 20, 30, 40, 50};
  CommLineState restored = user;
  restored.dtrControl = CommDtrControl::Disable;
  restored.rtsControl = CommRtsControl::Disable;
  // What the port sets for a backup, and its read timeouts.
  CommLineState backup;
  backup.baudRate = 9600;
  backup.byteSize = 8;
  backup.stopBits = CommStopBits::Two;
  backup.binary = true;
  backup.txContinueOnXoff = true;
  backup.dtrControl = CommDtrControl::Enable;
  // Expected where the user's timeouts cannot come back: when getTimeouts failed at open, so none
  // were saved, and when the device is gone, so setTimeouts fails.
  const CommTimeouts portTimeouts{CommTimeouts::kForever, CommTimeouts::kForever, 1000, 0, 0};

  // beforeOpen scripts the fake ahead of open, and `end` runs after it. The state, timeouts and
  // screen are those expected once the port has been destroyed.
  struct Ending {
    const char* name;
    std::function<void(FakeComm&)> beforeOpen;
    std::function<void(FakeComm&, DeviceSerialPort&, Harness&)> end;
    CommLineState state;
    CommTimeouts timeouts;
    std::string screen;
  };
  const auto nothing = [](FakeComm&) {};
  const Ending endings[] = {
      {"close", nothing,
       [](FakeComm&, DeviceSerialPort& port, Harness&) { testing::ok(port.close()); }, restored,
       userTimeouts, ""},
      {"break key while a read waits", nothing,
       [](FakeComm& comm, DeviceSerialPort& port, Harness& h) {
         comm.onWait = [](FakeComm& c) { c.stops.request(StopRequest::Break); };
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       restored, userTimeouts, std::string(texts::kBreak)},
      {"termination while close waits for the queue", nothing,
       [](FakeComm& comm, DeviceSerialPort& port, Harness& h) {
         testing::ok(port.write("abc"));  // the line never sends it
         // Unlike a break, a termination prints nothing, so this row expects an empty screen; the
         // settings are put back all the same.
         comm.onWait = [](FakeComm& c) { c.stops.request(StopRequest::Terminate); };
         (void)testing::endingOf(h, [&] { return port.close(); });
       },
       restored, userTimeouts, ""},
      {"the settings refused at open",
       [](FakeComm& comm) {
         comm.readBack = [](CommLineState& s) {
           // Acts only at the port's own 9600 baud, so the user's 115200 settings pass unchanged.
           // 7 data bits in place of the 8 asked for make open refuse the device, after the
           // settings were already changed.
           if (s.baudRate == 9600) s.byteSize = 7;
         };
       },
       [](FakeComm&, DeviceSerialPort&, Harness&) {}, restored, userTimeouts, kRefused},
      {"a driver that does not tell its timeouts",
       [](FakeComm& comm) { comm.failing["getTimeouts"] = comm::kNotSupported; },
       [](FakeComm&, DeviceSerialPort& port, Harness&) { testing::ok(port.close()); }, restored,
       portTimeouts, ""},
      {"the device gone", nothing,
       [](FakeComm& comm, DeviceSerialPort& port, Harness& h) {
         // Made to fail only after open has worked. The read gives the one report on the screen;
         // the failures of the calls that close makes afterwards must add nothing to it.
         for (const char* call : {"read", "setState", "setTimeouts", "flush", "CLRDTR", "CLRRTS"}) {
           comm.failing[call] = comm::kDeviceNotConnected;
         }
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       backup, portTimeouts, "\r\nDevice I/O error (receiving from COM3: the device went away)\r\n"},
      {"the port destroyed while open", nothing, [](FakeComm&, DeviceSerialPort&, Harness&) {}, restored,
       userTimeouts, ""},
  };
  for (const Ending& ending : endings) {
    Harness harness;
    FakeComm comm{harness.stops};
    comm.state = user;
    comm.timeouts = userTimeouts;
    ending.beforeOpen(comm);
    {
      // The inner block destroys the port before the checks, so what its destructor puts back
      // counts too. The fake and the harness outlive it.
      DeviceSerialPort port{"COM3", harness.end, harness.stops, testing::fakeCommOpener(comm)};
      (void)testing::endingOf(harness, [&] { return port.open(SerialConfig::Backup); });
      ending.end(comm, port, harness);
    }
    EXPECT_EQ(comm.state, ending.state) << ending.name;
    EXPECT_EQ(comm.timeouts, ending.timeouts) << ending.name;
    EXPECT_EQ(harness.console.screen(), ending.screen) << ending.name;
    // The device is let go last in each row, a refused open included, since nothing can be put
    // back through it afterwards.
    EXPECT_EQ(comm.calls.back(), "close") << ending.name;
  }
}

}  // namespace
}  // namespace velna
