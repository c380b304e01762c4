// The serial port over a fake device: what it takes from the driver, what it
// counts as waiting, and how the driver's error counters fail its reads
// (shown as the reports the transfers end the program with).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/device_serial_port.h"
#include "support/fake_serial_device.h"
#include "base/text/texts.h"
#include "support/fakes.h"
#include "support/port_calls.h"

namespace velna {
namespace {

using testing::FakeLine;
using testing::Harness;

class SerialPortDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { (void)port_.close(); }
  // A port that gives up after a short wait, for tests where a wrong wait
  // would otherwise hang.
  std::unique_ptr<DeviceSerialPort> portWithLimit() {
    return std::make_unique<DeviceSerialPort>("/dev/fake", harness_.end, harness_.stops,
                                               testing::fakeDeviceOpener(line_),
                                               PortOptions{std::chrono::seconds(2), std::nullopt});
  }

  std::shared_ptr<FakeLine> line_ = std::make_shared<FakeLine>();
  Harness harness_;
  DeviceSerialPort port_{"/dev/fake", harness_.end, harness_.stops, testing::fakeDeviceOpener(line_)};
};

TEST_F(SerialPortDeviceTest, TheBufferTakesOnlyWhatFitsAndTheRestStaysInTheDriver) {
  testing::ok(port_.open(SerialConfig::Backup));
  line_->send(std::string(300, 'a'));

  EXPECT_EQ(testing::read(port_, 2), "aa");

  ASSERT_EQ(line_->readCapacities.size(), 1u);
  EXPECT_EQ(line_->readCapacities[0], 256u);
  EXPECT_EQ(line_->held(), 300 - 256);
  // The next read from the driver asks only for the room the buffer has.
  line_->send("b");
  std::string rest;
  for (int i = 0; i < 254 + 44; ++i) rest += testing::read(port_, 1);
  EXPECT_EQ(rest, std::string(298, 'a'));
  EXPECT_EQ(testing::read(port_, 1), "b");
  for (const std::size_t asked : line_->readCapacities) EXPECT_LE(asked, 256u);
  EXPECT_EQ(harness_.console.screen(), "");
}

TEST_F(SerialPortDeviceTest, TheWaitingCountIncludesWhatTheDriverHolds) {
  testing::ok(port_.open(SerialConfig::Backup));
  line_->send(std::string(10, 'x'));
  EXPECT_EQ(port_.pendingCount(), 10);
  EXPECT_TRUE(line_->readCapacities.empty());

  line_->send(std::string(290, 'y'));
  EXPECT_EQ(port_.pendingCount(), 256);
  (void)testing::read(port_, 10);
  // 246 in the buffer and 44 in the driver, counted up to 256.
  EXPECT_EQ(port_.pendingCount(), 256);
  (void)testing::read(port_, 100);
  EXPECT_EQ(port_.pendingCount(), 190);
}

TEST_F(SerialPortDeviceTest, TheDriverIsAskedAgainOnlyOnceThePortHasSentOrWaitedSinceItDrainedIt) {
  testing::ok(port_.open(SerialConfig::Backup));
  line_->send("abc");
  EXPECT_EQ(testing::read(port_, 1), "a");
  ASSERT_EQ(line_->readCapacities, std::vector<std::size_t>{256});  // it took all 3
  line_->send(std::string(200, 'y'));
  const int asked = line_->inputQueries;
  // Only the program's own work has passed since the read that drained the
  // driver: the count is what the buffer holds.
  EXPECT_EQ(port_.pendingCount(), 2);
  EXPECT_EQ(line_->inputQueries, asked);
  testing::ok(port_.writeLine("#"));
  EXPECT_EQ(port_.pendingCount(), 202);
  EXPECT_EQ(line_->inputQueries, asked + 1);
  // A read that fills the buffer leaves the driver to be asked as well.
  line_->send(std::string(100, 'z'));
  EXPECT_EQ(testing::read(port_, 2), "bc");
  EXPECT_EQ(testing::read(port_, 101), std::string(101, 'y'));
  ASSERT_EQ(line_->readCapacities.size(), 2u);
  EXPECT_EQ(port_.pendingCount(), 155 + 44);
  EXPECT_EQ(line_->inputQueries, asked + 2);
}

TEST_F(SerialPortDeviceTest, ABufferFullReadIsFollowedByAReadBeforeAnyWait) {
  const std::unique_ptr<DeviceSerialPort> port = portWithLimit();
  testing::ok(port->open(SerialConfig::Backup));
  line_->send(std::string(256, 'a') + "b");
  EXPECT_EQ(testing::read(*port, 256), std::string(256, 'a'));
  // Nothing more arrives: the character the driver kept is read without
  // waiting for an arrival.
  EXPECT_EQ(harness_.runUntilExit([&] { EXPECT_EQ(testing::read(*port, 1), "b"); }), std::nullopt);
  EXPECT_EQ(line_->readCapacities, (std::vector<std::size_t>{256, 256}));
  EXPECT_EQ(harness_.console.screen(), "");
  testing::ok(port->close());
}

TEST_F(SerialPortDeviceTest, CharactersReadBeforeAHangUpAreTakenThenTheDeviceIsGone) {
  const std::unique_ptr<DeviceSerialPort> port = portWithLimit();
  testing::ok(port->open(SerialConfig::Backup));
  line_->send("ab");
  line_->hangUp();
  EXPECT_EQ(testing::read(*port, 1), "a");
  EXPECT_EQ(testing::read(*port, 1), "b");
  EXPECT_EQ(testing::endingOf(harness_, [&] { return port->readChars(1).failure; }), 0);
  EXPECT_EQ(harness_.console.screen(),
            "\r\nDevice I/O error (receiving from /dev/fake: the device went away)\r\n");
}

TEST_F(SerialPortDeviceTest, GrowingCountersFailTheNextRead) {
  struct Case {
    const char* counter;
    long LineErrorCounts::*field;
    std::string report;
  };
  const Case cases[] = {
      {"overrun", &LineErrorCounts::overrun,
       "Device I/O error (receiving from /dev/fake: characters were lost: the driver's "
       "receiver overran)"},
      {"buf_overrun", &LineErrorCounts::bufferOverrun,
       "Communication-buffer overflow (receiving from /dev/fake: characters were lost: the driver's "
       "receiver overran)"},
      {"frame", &LineErrorCounts::frame,
       "Device I/O error (receiving from /dev/fake: framing, parity or break error counted by the driver)"},
      {"parity", &LineErrorCounts::parity,
       "Device I/O error (receiving from /dev/fake: framing, parity or break error counted by the driver)"},
      {"brk", &LineErrorCounts::brk,
       "Device I/O error (receiving from /dev/fake: framing, parity or break error counted by the driver)"},
  };
  for (const Case& c : cases) {
    auto line = std::make_shared<FakeLine>();
    line->counts = {7, 7, 7, 7, 7};
    Harness harness;
    DeviceSerialPort port("/dev/fake", harness.end, harness.stops, testing::fakeDeviceOpener(line));
    testing::ok(port.open(SerialConfig::Backup));
    line->send("ab");
    EXPECT_EQ(testing::read(port, 1), "a") << c.counter;
    // The driver lost characters after the port's last read from it.
    ++((line->counts).*(c.field));
    line->send("cd");
    EXPECT_EQ(testing::read(port, 1), "b") << c.counter;
    EXPECT_EQ(testing::endingOf(harness, [&] { return port.readChars(1).failure; }), 0) << c.counter;
    EXPECT_EQ(harness.console.screen(), "\r\n" + c.report + "\r\n") << c.counter;
  }
}

TEST_F(SerialPortDeviceTest, CountersThatStayGiveNoFailure) {
  line_->counts = {3, 3, 3, 3, 3};
  testing::ok(port_.open(SerialConfig::Backup));
  line_->send("abc");
  EXPECT_EQ(testing::read(port_, 2), "ab");
  line_->send("d");
  EXPECT_EQ(testing::read(port_, 2), "cd");
  EXPECT_EQ(harness_.console.screen(), "");
}

// A port on a fake line whose waits pass on the test's clock.
struct ClockedPort {
  explicit ClockedPort(std::optional<std::chrono::seconds> waitLimit)
      : line(std::make_shared<FakeLine>()),
        port("/dev/fake", harness.end, harness.stops, testing::fakeDeviceOpener(line),
             PortOptions{waitLimit, std::nullopt, &clock}) {
    line->clock = &clock;
  }
  testing::FakeClock clock;
  Harness harness;
  std::shared_ptr<FakeLine> line;
  DeviceSerialPort port;
};

// Gathering shows as a read that comes without a wait for input and, with
// nothing sent yet, finds the driver empty; after it the port waits for
// input as ever. The organizer's characters come only when the port waits
// for input, after any gathering sleep has ended; the sleep passes on the
// test's clock.
TEST_F(SerialPortDeviceTest, ExpectedCharactersGatherOnlyOnATricklingLineShortOfTheLastOne) {
  struct Case {
    const char* name;
    int slowReads;  // reads in a row that each took one character 3 ms after the one before
    int expected;   // told to the port before the read, 0: nothing
    enum class Write { None, BeforeHint, AfterHint } write;
    int emptyReads;
  };
  using Write = Case::Write;
  const Case cases[] = {
      {"several sure to come on a trickling line", 2, 5, Write::None, 1},
      {"only the last one to come", 2, 1, Write::None, 0},
      {"a write ends the pace seen", 2, 5, Write::BeforeHint, 0},
      {"a write ends the hint", 2, 5, Write::AfterHint, 0},
      {"one slow read alone", 1, 5, Write::None, 0},
      {"a line that delivered a burst", 0, 5, Write::None, 0},
      {"nothing expected", 2, 0, Write::None, 0},
  };
  for (const Case& c : cases) {
    ClockedPort clocked(std::nullopt);
    const std::shared_ptr<FakeLine>& line = clocked.line;
    testing::FakeClock& clock = clocked.clock;
    DeviceSerialPort& port = clocked.port;
    testing::ok(port.open(SerialConfig::Backup));
    line->send("ab");
    EXPECT_EQ(testing::read(port, 2), "ab") << c.name;
    for (int i = 0; i < c.slowReads; ++i) {
      clock.advance(std::chrono::milliseconds(3));
      line->send("c");
      EXPECT_EQ(testing::read(port, 1), "c") << c.name;
    }
    const int emptyBefore = line->emptyReads;
    if (c.write == Write::BeforeHint) testing::ok(port.writeLine("#"));
    if (c.expected > 0) port.expect(c.expected);
    if (c.write == Write::AfterHint) testing::ok(port.writeLine("#"));
    line->whenAwaited.push_back("defgh");
    EXPECT_EQ(testing::read(port, 5), "defgh") << c.name;
    EXPECT_EQ(line->emptyReads - emptyBefore, c.emptyReads) << c.name;
    testing::ok(port.close());
  }
}

// A wait for the organizer longer than the limit fails with the report of
// what was awaited, whether the port waited to read or for room to send;
// the waits pass on the test's clock.
TEST_F(SerialPortDeviceTest, AWaitLongerThanTheLimitFailsNamingWhatWasAwaited) {
  struct Case {
    const char* name;
    std::function<PortStatus(DeviceSerialPort&, FakeLine&)> wait;
    Awaiting awaiting;
    std::string report;
  };
  const Case cases[] = {
      {"a read", [](DeviceSerialPort& port, FakeLine&) { return port.readChars(1).failure; },
       Awaiting{Awaiting::What::Acknowledgement, 3},
       "Timed out (awaiting the acknowledgement of item 3 from /dev/fake: no answer for 2 s)"},
      {"a write that finds no room",
       [](DeviceSerialPort& port, FakeLine& line) {
         line.outputHeld = 512;  // the line never sends it
         return port.write("x");
       },
       Awaiting{Awaiting::What::EndOfPause},
       "Timed out (awaiting the end of a pause (DC1 or #) from /dev/fake: no answer for 2 s)"},
      {"a run that finds no room",
       [](DeviceSerialPort& port, FakeLine& line) {
         line.outputHeld = 512;
         const PortRun run = port.writeRun("xy", 2);
         EXPECT_EQ(run.sent, 0u);
         return run.failure;
       },
       Awaiting{Awaiting::What::Ready},
       "Timed out (awaiting DC1, the organizer's ready from /dev/fake: no answer for 2 s)"},
  };
  for (const Case& c : cases) {
    ClockedPort clocked(std::chrono::seconds(2));
    const std::shared_ptr<FakeLine>& line = clocked.line;
    Harness& harness = clocked.harness;
    DeviceSerialPort& port = clocked.port;
    testing::ok(port.open(SerialConfig::Restore));
    port.awaiting(c.awaiting);
    EXPECT_EQ(c.wait(port, *line), PortFailure::timedOut(c.report)) << c.name;
    EXPECT_EQ(harness.console.screen(), "") << c.name;
    line->outputHeld = 0;
    testing::ok(port.close());
  }
}

// A stop request while the port waits comes back as the call's failure,
// with the request; the port ends nothing itself.
TEST_F(SerialPortDeviceTest, AStopRequestWhileItWaitsIsTheCallsFailure) {
  for (const StopRequest request : {StopRequest::Break, StopRequest::Terminate}) {
    auto line = std::make_shared<FakeLine>();
    Harness harness;
    DeviceSerialPort port("/dev/fake", harness.end, harness.stops, testing::fakeDeviceOpener(line));
    testing::ok(port.open(SerialConfig::Backup));
    line->send("a");
    EXPECT_EQ(testing::read(port, 1), "a");
    line->onWait = [&] { harness.stops.request(request); };
    const PortRead read = port.readChars(1);
    EXPECT_EQ(read.chars, "");
    EXPECT_EQ(read.failure, PortFailure::stopped(request));
    EXPECT_EQ(harness.console.screen(), "");
    EXPECT_TRUE(line->lowLatency);  // still open
  }
}

TEST_F(SerialPortDeviceTest, AControlLineGoesStraightToTheDevice) {
  testing::ok(port_.open(SerialConfig::Backup));
  testing::ok(port_.writeLine("#"));
  EXPECT_EQ(line_->written, "#\r");
  testing::ok(port_.writeLine("\x13"));
  EXPECT_EQ(line_->written, "#\r\x13\r");
}

// close: a break while it waits for the driver to send what it holds cuts
// the sending short and is returned; the port is released all the same, and
// the ending made of it is the break's.
TEST_F(SerialPortDeviceTest, ABreakWhileCloseWaitsForTheLineIsReturnedWithThePortReleased) {
  testing::ok(port_.open(SerialConfig::Restore));
  testing::ok(port_.write("abc"));
  line_->outputHeld = 3;  // the line never sends it
  line_->onWait = [this] { harness_.stops.request(StopRequest::Break); };
  const PortStatus closed = port_.close();
  EXPECT_EQ(closed, PortFailure::stopped(StopRequest::Break));
  EXPECT_EQ(harness_.console.screen(), "");
  EXPECT_EQ(testing::read(port_, 1), "");  // closed: nothing more to read
  EXPECT_EQ(testing::endingOf(harness_, [&] { return closed; }), 0);
  EXPECT_EQ(harness_.console.screen(), texts::kBreak);
  EXPECT_EQ(line_->written, "abc");
  EXPECT_EQ(line_->outputDiscards, 1);  // given up, not sent
  EXPECT_EQ(line_->modemLineDrops, 1);
}

// close: its final pause, once the line has sent everything, is no check
// point: a break that comes then is honoured at the next one.
TEST_F(SerialPortDeviceTest, ABreakInTheFinalPauseOfCloseIsSeenAtTheNextCheckPoint) {
  testing::ok(port_.open(SerialConfig::Restore));
  testing::ok(port_.write("abc"));
  bool closed = false;
  line_->onWait = [this] { harness_.stops.request(StopRequest::Break); };
  const std::optional<int> exit = harness_.runUntilExit([&] {
    testing::ok(port_.close());
    closed = true;
    harness_.end.checkPoint();
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(harness_.console.screen(), texts::kBreak);
  EXPECT_EQ(line_->outputDiscards, 0);
  EXPECT_EQ(line_->modemLineDrops, 1);
}

// What the open changed on the device (the driver's latency, the line
// settings) is put back on every ending of the port, the settings after the
// modem lines are dropped; an ending's report is the only one.
TEST_F(SerialPortDeviceTest, WhatOpenChangedIsPutBackOnEveryEnding) {
  struct Ending {
    const char* name;
    std::function<void(DeviceSerialPort&, testing::FakeLine&, Harness&)> end;
    int opens;           // of the device, the last by the first open
    std::string screen;  // the ending's report
  };
  const Ending endings[] = {
      {"close",
       [](DeviceSerialPort& port, testing::FakeLine&, Harness&) { testing::ok(port.close()); }, 1, ""},
      {"closed and opened again",
       [](DeviceSerialPort& port, testing::FakeLine& line, Harness&) {
         testing::ok(port.close());
         testing::ok(port.open(SerialConfig::Restore));
         EXPECT_EQ(line.settings, "9600 8N1");
         testing::ok(port.close());
       },
       2, ""},
      {"opened again without a close",
       [](DeviceSerialPort& port, testing::FakeLine&, Harness&) {
         testing::ok(port.open(SerialConfig::Restore));
         testing::ok(port.close());
       },
       2, ""},
      {"break key while close waits",
       [](DeviceSerialPort& port, testing::FakeLine& line, Harness& h) {
         testing::ok(port.write("abc"));
         line.outputHeld = 3;
         h.stops.request(StopRequest::Break);
         (void)testing::endingOf(h, [&] { return port.close(); });
       },
       1, std::string(texts::kBreak)},
      {"break key while a read waits",
       [](DeviceSerialPort& port, testing::FakeLine&, Harness& h) {
         h.stops.request(StopRequest::Break);
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       1, std::string(texts::kBreak)},
      {"termination while a read waits",
       [](DeviceSerialPort& port, testing::FakeLine&, Harness& h) {
         h.stops.request(StopRequest::Terminate);
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       1, ""},
      {"line error",
       [](DeviceSerialPort& port, testing::FakeLine& line, Harness& h) {
         line.counts.frame += 1;
         line.send("x");
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       1,
       "\r\nDevice I/O error (receiving from /dev/fake: framing, parity or break error counted by the "
       "driver)\r\n"},
      {"hang-up",
       [](DeviceSerialPort& port, testing::FakeLine& line, Harness& h) {
         line.hangUp();
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       1, "\r\nDevice I/O error (receiving from /dev/fake: the device went away)\r\n"},
      {"the port destroyed while open", [](DeviceSerialPort&, testing::FakeLine&, Harness&) {}, 1, ""},
  };
  for (const Ending& ending : endings) {
    auto line = std::make_shared<FakeLine>();
    Harness h;
    {
      DeviceSerialPort port{"/dev/fake", h.end, h.stops, testing::fakeDeviceOpener(line)};
      testing::ok(port.open(SerialConfig::Backup));
      EXPECT_TRUE(line->lowLatency) << ending.name;
      EXPECT_EQ(line->settings, "9600 8N2") << ending.name;
      ending.end(port, *line, h);
    }
    EXPECT_FALSE(line->lowLatency) << ending.name;
    EXPECT_EQ(line->settings, "the user's") << ending.name;
    std::vector<std::string> latency;
    std::vector<std::string> lineEnds;
    for (int i = 0; i < ending.opens; ++i) {
      latency.insert(latency.end(), {"lower", "restore"});
      lineEnds.insert(lineEnds.end(), {"drop modem lines", "restore settings"});
    }
    EXPECT_EQ(line->latencyCalls, latency) << ending.name;
    EXPECT_EQ(line->lineEnds, lineEnds) << ending.name;
    EXPECT_EQ(h.console.screen(), ending.screen) << ending.name;
  }
}

TEST_F(SerialPortDeviceTest, ADeviceThatRefusesLowLatencyIsNoError) {
  line_->latencySettable = false;
  testing::ok(port_.open(SerialConfig::Restore));
  line_->send("ok");
  EXPECT_EQ(testing::read(port_, 2), "ok");
  testing::ok(port_.close());
  EXPECT_FALSE(line_->lowLatency);
  EXPECT_EQ(harness_.console.screen(), "");
}

TEST_F(SerialPortDeviceTest, AFlagSetBeforeIsLeftSet) {
  line_->lowLatency = true;
  testing::ok(port_.open(SerialConfig::Backup));
  testing::ok(port_.close());
  EXPECT_TRUE(line_->lowLatency);
}

}  // namespace
}  // namespace velna
