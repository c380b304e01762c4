// The serial port on a pseudo-terminal: the test holds the master side as
// the organizer's end of the line.
#include "link/device_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/text/texts.h"
#include "support/fake_serial_device.h"
#include "support/fakes.h"
#include "support/port_calls.h"
#include "support/waiting_threads.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;
using testing::currentTid;
using testing::sleeping;
using testing::waitUntil;
using testing::whenWaiting;

// The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
std::string allByteValues() {
  std::string out;
  for (int v = 0; v < 256; ++v) out.push_back(static_cast<char>(v));
  return out;
}

// A pseudo-terminal pair. The slave stays open here as well, as a line
// whose organizer was there before the program, and lets the test see what
// the port has not read yet.
struct Pty {
  // A constructor cannot use the fatal assertions of GoogleTest, and without the pair no test here
  // has a line, so a failure aborts the program.
  Pty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
  }
  // closeMaster may have closed the master already; closing the same number again could hit a
  // descriptor opened since.
  ~Pty() {
    if (master >= 0) ::close(master);
    ::close(slave);
  }
  // Closing the only descriptor of the master hangs up the slave, which is how a test makes the
  // device go away.
  void closeMaster() {
    ::close(master);
    master = -1;
  }
  int master = -1;
  int slave = -1;
  std::string path;
};

class SerialPortTest : public ::testing::Test {
 protected:
  // The result is dropped because some tests leave the port closed or its device gone.
  void TearDown() override { (void)port_.close(); }

  void open(SerialConfig config = SerialConfig::Backup) { testing::ok(port_.open(config)); }
  std::optional<int> run(const std::function<void()>& body) { return harness_.runUntilExit(body); }
  [[nodiscard]] const std::string& screen() const { return harness_.console.screen(); }

  // The assertion returns from this helper only, so the test that called it goes on after a
  // failure.
  void peerSends(std::string_view bytes) {
    ASSERT_EQ(::write(pty_.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Until the port counts `count` characters waiting: the kernel has moved
  // what the peer sent into the driver's queue.
  void waitUntilWaiting(int count) {
    // Polls, since a write to the master returns before the driver has necessarily queued the
    // bytes on the slave's side.
    waitUntil([&] { return port_.pendingCount() == count; });
  }
  // Received bytes the driver still holds for the port.
  int driverHolds() {
    // Asked through the test's own slave descriptor, so it leaves out what the port has moved into
    // its buffer. pendingCount covers both places. The -1 keeps a failed call from passing as an
    // empty queue.
    int held = -1;
    EXPECT_EQ(::ioctl(pty_.slave, FIONREAD, &held), 0);
    return held;
  }
  // Exactly `count` bytes that the port sent.
  std::string peerReceives(std::size_t count) {
    std::string out;
    char buffer[512];
    // Each read asks for no more than is still missing, so surplus bytes stay queued for a later
    // check. The poll has no time limit; an error or a hang-up ends the loop with a short string,
    // which the caller's comparison then shows.
    while (out.size() < count) {
      pollfd entry{pty_.master, POLLIN, 0};
      if (::poll(&entry, 1, -1) < 0) break;
      const ssize_t n = ::read(pty_.master, buffer, std::min(sizeof buffer, count - out.size()));
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Everything the port sent, once it is closed (close sends what is queued).
  std::string peerReceivedAfterClose() {
    // The close comes first so that all output has reached the master. After that the master is
    // made non-blocking, and the read that finds nothing more ends the loop instead of waiting.
    testing::ok(port_.close());
    ::fcntl(pty_.master, F_SETFL, ::fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
    std::string out;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(pty_.master, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }
  // On Linux the master's descriptor reports the settings of the slave, so this shows what the
  // port has set on its device.
  termios peerSettings() {
    termios t{};
    EXPECT_EQ(::tcgetattr(pty_.master, &t), 0);
    return t;
  }
  // Tries a second port on the same device, with a harness of its own so that a refusal does not
  // write on the fixture's screen. The probe is closed again before the answer is given, whether
  // or not its open succeeded.
  [[nodiscard]] bool deviceFree() {
    Harness other;
    DeviceSerialPort probe(pty_.path, other.end, other.stops);
    const std::optional<int> exit =
        testing::endingOf(other, [&] { return probe.open(SerialConfig::Backup); });
    testing::ok(probe.close());
    return !exit.has_value();
  }

  // The order matters: the port uses the path and the harness, so it is built after them and
  // destroyed before them.
  Pty pty_;
  Harness harness_;
  DeviceSerialPort port_{pty_.path, harness_.end, harness_.stops};
};

TEST_F(SerialPortTest, CharactersSentBeforeOpenAreNeverDelivered) {
  peerSends("sent before the open");
  open();
  EXPECT_EQ(port_.pendingCount(), 0);
  EXPECT_EQ(driverHolds(), 0);
  // A character sent after the open must still arrive, so the open discards only what was there
  // earlier.
  peerSends("Z");
  EXPECT_EQ(testing::read(port_, 1), "Z");
}

TEST_F(SerialPortTest, TheBufferTakesOnlyWhatFitsAndTheRestWaitsInTheDriver) {
  std::string sent;
  // Printable characters that repeat every 64 places, so lost or swapped bytes would show in the
  // comparison.
  for (int i = 0; i < 300; ++i) sent.push_back(static_cast<char>('0' + i % 64));
  open();
  peerSends(sent);
  // Nothing read yet: all of it waits in the driver and counts, up to 256.
  waitUntil([&] { return driverHolds() == 300; });
  // The count is capped at 256 although 300 wait.
  EXPECT_EQ(port_.pendingCount(), 256);

  // The first read moves 256 characters into the port's buffer and hands out one, leaving 44 in
  // the driver. 255 in the buffer and those 44 make 299, still reported as 256.
  EXPECT_EQ(testing::read(port_, 1), sent.substr(0, 1));
  EXPECT_EQ(driverHolds(), 300 - 256);
  EXPECT_EQ(port_.pendingCount(), 256);
  std::string got = testing::read(port_, 1);
  // With the two reads before it this makes 100 characters taken, so 200 remain, which is below
  // the cap and shows as the true number.
  for (int i = 0; i < 98; ++i) got += testing::read(port_, 1);
  EXPECT_EQ(port_.pendingCount(), 300 - 100);

  for (int i = 100; i < 300; ++i) got += testing::read(port_, 1);
  EXPECT_EQ(got, sent.substr(1));
  EXPECT_EQ(port_.pendingCount(), 0);
  EXPECT_EQ(screen(), "");
}

TEST_F(SerialPortTest, ReadOfTwoWaitsForTheSecondCharacter) {
  open();
  peerSends("A");
  waitUntilWaiting(1);
  // Zero until the reader has started; the main thread needs the id to see that the reader sleeps
  // in its read.
  std::atomic<pid_t> readerTid{0};
  std::atomic<bool> returned{false};
  std::string got;
  std::thread reader([&] {
    readerTid = currentTid();
    got = testing::read(port_, 2);
    returned = true;
  });
  // The reader has taken the A and waits for a second character.
  waitUntil([&] { return readerTid.load() != 0 && sleeping(readerTid.load()); });
  // The driver is empty though the read has not returned, so the "A" is held by the port and must
  // not be lost while it waits.
  EXPECT_EQ(driverHolds(), 0);
  EXPECT_FALSE(returned.load());
  peerSends("B");
  // got is a plain string, so it may be looked at only after the join.
  reader.join();
  EXPECT_EQ(got, "AB");
}

TEST_F(SerialPortTest, PendingCharactersAreReadWithoutWaiting) {
  open();
  // The literal is split because the "a" would otherwise be read as a further hex digit of \x1A.
  // The control characters have to come through as data, neither stopping the line nor ending the
  // input.
  peerSends("\x11\x13\x1A" "ab");
  waitUntilWaiting(5);
  EXPECT_EQ(testing::read(port_, 2), "\x11\x13");
  EXPECT_EQ(testing::read(port_, 2), "\x1A" "a");
  EXPECT_EQ(port_.pendingCount(), 1);
}

// The carriage return is added whatever the text ends with, so "\r\n" goes out as "\r\n\r" and an
// empty text as a lone "\r".
TEST_F(SerialPortTest, WriteLineEndsWithCarriageReturnOnly) {
  struct Case {
    std::string text;
    std::string sent;
  };
  const Case cases[] = {{"", "\r"},
                        {"\r\n", "\r\n\r"},
                        {"\x11", "\x11\r"},
                        {"#", "#\r"},
                        // Either side of the longest line put together on the stack.
                        {std::string(15, 'A'), std::string(15, 'A') + "\r"},
                        {std::string(16, 'B'), std::string(16, 'B') + "\r"},
                        {std::string(300, 'C'), std::string(300, 'C') + "\r"}};
  for (const Case& c : cases) {
    // Opened anew for each case, because reading what was sent closes the port.
    open();
    testing::ok(port_.writeLine(c.text));
    EXPECT_EQ(hexDump(peerReceivedAfterClose()), hexDump(c.sent)) << hexDump(c.text);
  }
}

// Unlike writeLine, write adds nothing.
TEST_F(SerialPortTest, WriteSendsASingleByteAlone) {
  open();
  testing::ok(port_.write("\x13"));
  EXPECT_EQ(hexDump(peerReceivedAfterClose()), "13");
}

// With PARMRK set the driver passes a received FF on as two, so the port has to turn the pair back
// into one character; 00, 11 and 13 are the other values that a terminal setting could change or
// swallow.
TEST_F(SerialPortTest, EveryByteValuePassesUnchangedInBothDirections) {
  open(SerialConfig::Restore);
  peerSends(allByteValues());
  std::string received;
  for (int i = 0; i < 256; ++i) received += testing::read(port_, 1);
  EXPECT_EQ(hexDump(received), hexDump(allByteValues()));

  testing::ok(port_.write(allByteValues()));
  EXPECT_EQ(hexDump(peerReceives(256)), hexDump(allByteValues()));
  // Nothing may follow the 256 bytes, such as an added carriage return.
  EXPECT_EQ(peerReceivedAfterClose(), "");
}

TEST_F(SerialPortTest, StopBitsAndRawModeAreVisibleOnThePeer) {
  // The two configurations differ in their stop bits: two for Backup, one for Restore. All other
  // checks hold for both.
  for (const auto& [config, twoStopBits] : {std::pair{SerialConfig::Backup, true}, std::pair{SerialConfig::Restore, false}}) {
    open(config);
    const termios t = peerSettings();
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, twoStopBits);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Neither parity nor hardware flow control.
    EXPECT_EQ(t.c_cflag & (PARENB | CRTSCTS), 0U);
    // CLOCAL makes the port ignore the modem lines, so an open need not wait for a carrier; CREAD
    // turns the receiver on.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // With IXON or IXOFF set the driver would use DC1 and DC3 itself; the others would alter or
    // drop characters, or hide a break.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT | IGNPAR), 0U);
    // These two make the driver mark a character with a parity or framing error in the input
    // instead of passing it on unmarked.
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
    EXPECT_EQ(t.c_oflag & OPOST, 0U);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0U);
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    testing::ok(port_.close());
  }
}

TEST_F(SerialPortTest, UnusableDevicesAreUnavailable) {
  struct Case {
    const char* path;
    const char* reason;
  };
  // The first path cannot be opened at all; the second opens but has no terminal settings, so the
  // reason differs.
  const Case cases[] = {{"/dev/velna-no-such-port", "no such device"}, {"/dev/null", "not a terminal"}};
  for (const Case& c : cases) {
    Harness harness;
    DeviceSerialPort port(c.path, harness.end, harness.stops);
    EXPECT_EQ(testing::endingOf(harness, [&] { return port.open(SerialConfig::Backup); }), 0) << c.path;
    EXPECT_EQ(harness.console.screen(),
              std::string("\r\nDevice unavailable (opening ") + c.path + ": " + c.reason + ")\r\n");
  }
}

TEST_F(SerialPortTest, ASecondOpenOfThePortIsUnavailableAndNamesTheHolder) {
  open();
  Harness other;
  DeviceSerialPort second(pty_.path, other.end, other.stops);
  // Both ports belong to this process, so the refusal has to come from the port's own claim on the
  // device and cannot depend on the holder being another program.
  EXPECT_EQ(testing::endingOf(other, [&] { return second.open(SerialConfig::Restore); }), 0);
  // The holder named in the report is this process, so the expected name is read from the kernel;
  // getline drops the line end.
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(other.console.screen(), "\r\nDevice unavailable (opening " + pty_.path + ": busy: in use by process " +
                                        std::to_string(::getpid()) + " (" + name + "))\r\n");
  // The first keeps the line.
  peerSends("k");
  EXPECT_EQ(testing::read(port_, 1), "k");
}

// The limit passes on the test's clock: after the "k", each look at it is a
// second later.
TEST_F(SerialPortTest, AWaitLongerThanTheLimitGivesUpNamingWhatWasAwaited) {
  // The fixture's port stays closed here, because the limit and the clock are given when a port is
  // built.
  Harness harness;
  testing::FakeClock clock;
  DeviceSerialPort port(pty_.path, harness.end, harness.stops,
                         {}, PortOptions{std::chrono::seconds{1}, std::nullopt, &clock});
  testing::ok(port.open(SerialConfig::Restore));
  peerSends("k");
  EXPECT_EQ(testing::read(port, 1), "k");
  // Sets only what a later timeout will name; the read itself still takes whatever character
  // comes.
  port.awaiting(Awaiting{Awaiting::What::Acknowledgement, 3});
  clock.moveOnEachLook(std::chrono::seconds{1});
  EXPECT_EQ(testing::endingOf(harness, [&] { return port.readChars(1).failure; }), 0);
  EXPECT_EQ(harness.console.screen(), "\r\nTimed out (awaiting the acknowledgement of item 3 from " +
                                          pty_.path + ": no answer for 1 s)\r\n");
  // The timeout's ending has closed the port, though the test itself never does.
  EXPECT_TRUE(deviceFree());
}

TEST_F(SerialPortTest, CloseReleasesThePortAndTwiceIsHarmless) {
  // A close before the first open must succeed too.
  testing::ok(port_.close());
  open();
  EXPECT_FALSE(deviceFree());
  testing::ok(port_.close());
  testing::ok(port_.close());
  EXPECT_TRUE(deviceFree());
  EXPECT_EQ(screen(), "");
  // The same object can be opened again, with another configuration.
  open(SerialConfig::Restore);
  peerSends("r");
  EXPECT_EQ(testing::read(port_, 1), "r");
}

TEST_F(SerialPortTest, BreakKeyWhileReadWaitsEndsWithBreak) {
  // Turns SIGINT into a stop request in this harness; without it the signal would kill the test
  // program.
  installSignalHandlers(harness_.stops);
  open();
  // Taken here because inside the helper thread the same call would name the helper. The signal
  // has to reach the thread that sits in the read, so that its wait is interrupted.
  const pthread_t self = ::pthread_self();
  std::thread interrupter = whenWaiting([self] { ::pthread_kill(self, SIGINT); });
  const std::optional<int> exit = testing::endingOf(harness_, [&] { return port_.readChars(1).failure; });
  interrupter.join();
  ::signal(SIGINT, SIG_DFL);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(screen(), texts::kBreak);
  EXPECT_TRUE(deviceFree());
}

TEST_F(SerialPortTest, PeerHangingUpWhileReadWaitsIsADeviceIoError) {
  open();
  // Hanging up only once the read waits makes the wait itself notice the loss, not a check made
  // before it.
  std::thread hangUp = whenWaiting([this] { pty_.closeMaster(); });
  const std::optional<int> exit = testing::endingOf(harness_, [&] { return port_.readChars(1).failure; });
  hangUp.join();
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(screen(), "\r\nDevice I/O error (receiving from " + pty_.path + ": the device went away)\r\n");
}

TEST_F(SerialPortTest, WritingToAGoneDeviceIsADeviceIoError) {
  open(SerialConfig::Restore);
  pty_.closeMaster();
  const std::optional<int> exit = run([&] {
    // Leaves the loop only through the ending, so the test does not demand that the very first
    // write fails.
    for (;;) endOnFailure(harness_.end, port_.write("x"));
  });
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(screen(), "\r\nDevice I/O error (sending to " + pty_.path + ": the device went away)\r\n");
}

TEST_F(SerialPortTest, BreakKeyWhileWriteWaitsForRoomEndsWithBreak) {
  installSignalHandlers(harness_.stops);
  open(SerialConfig::Restore);
  // Tells the peer thread when to stop reading.
  std::atomic<bool> ended{false};
  const pthread_t self = ::pthread_self();
  // The peer reads nothing until the break, so the port's buffer fills up;
  // afterwards it takes everything so that the close can drain.
  std::thread peer = whenWaiting([&, self] {
    ::pthread_kill(self, SIGINT);
    char buffer[4096];
    ::fcntl(pty_.master, F_SETFL, ::fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
    // The non-blocking read returns at once when nothing is queued, so the loop keeps looking at
    // the flag.
    while (!ended.load()) {
      if (::read(pty_.master, buffer, sizeof buffer) <= 0) std::this_thread::yield();
    }
  });
  // The writes go on until the driver takes no more and one of them has to wait. That wait is what
  // the helper thread looks for before it sends the signal.
  const std::optional<int> exit = run([&] {
    for (;;) endOnFailure(harness_.end, port_.write(std::string(4096, 'w')));
  });
  // Set only after the ending has run, port closed and output drained; stopping the peer sooner
  // could leave the close waiting for a reader.
  ended = true;
  peer.join();
  ::signal(SIGINT, SIG_DFL);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(screen(), texts::kBreak);
}

// The terminal settings found at open are the device's again after every
// ending: settings unlike the port's in every field it sets (a
// pseudo-terminal keeps 8 data bits and no parity whatever it is told).
TEST_F(SerialPortTest, TheSettingsFoundAtOpenAreThereAgainAfterEveryEnding) {
  struct Ending {
    const char* name;
    // Gets an open port and brings about one way of ending; the empty function in the last row
    // leaves it to the destructor.
    std::function<void(DeviceSerialPort&, Harness&)> end;
    std::string screen;
  };
  const Ending endings[] = {
      {"close", [](DeviceSerialPort& port, Harness&) { testing::ok(port.close()); }, ""},
      {"closed and opened again",
       [](DeviceSerialPort& port, Harness&) {
         testing::ok(port.close());
         testing::ok(port.open(SerialConfig::Restore));
         testing::ok(port.close());
       },
       ""},
      {"break key while a read waits",
       [](DeviceSerialPort& port, Harness& h) {
         // The request is there before the read starts, so the read finds it and no second thread
         // or signal is needed.
         h.stops.request(StopRequest::Break);
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       std::string(texts::kBreak)},
      {"termination while a read waits",
       [](DeviceSerialPort& port, Harness& h) {
         h.stops.request(StopRequest::Terminate);
         (void)testing::endingOf(h, [&] { return port.readChars(1).failure; });
       },
       ""},
      {"the port destroyed while open", [](DeviceSerialPort&, Harness&) {}, ""},
  };
  // All rows share one pseudo-terminal, so the user's settings are put in place anew for each.
  for (const Ending& ending : endings) {
    termios user{};
    ASSERT_EQ(::tcgetattr(pty_.slave, &user), 0);
    user.c_iflag = (user.c_iflag | IXON | IXOFF | ICRNL) & ~static_cast<tcflag_t>(INPCK);
    user.c_oflag |= OPOST | ONLCR;
    user.c_cflag = (user.c_cflag | CSTOPB) & ~static_cast<tcflag_t>(HUPCL | CLOCAL);
    user.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    user.c_cc[VMIN] = 4;
    ::cfsetispeed(&user, B115200);
    ::cfsetospeed(&user, B115200);
    ASSERT_EQ(::tcsetattr(pty_.slave, TCSANOW, &user), 0);
    termios before{};
    // Read back instead of comparing with user, because the driver may keep some fields otherwise
    // than it was told.
    ASSERT_EQ(::tcgetattr(pty_.slave, &before), 0);

    Harness harness;
    {
      // The inner block ends the port's life before the settings are looked at, which the row with
      // the destroyed port depends on.
      DeviceSerialPort port(pty_.path, harness.end, harness.stops);
      testing::ok(port.open(SerialConfig::Backup));
      // Shows that the open did change the settings; otherwise finding them equal afterwards would
      // prove nothing.
      ASSERT_NE(peerSettings().c_lflag & ICANON, before.c_lflag & ICANON) << ending.name;
      ending.end(port, harness);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty_.slave, &after), 0) << ending.name;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << ending.name;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << ending.name;
    EXPECT_EQ(after.c_cflag, before.c_cflag) << ending.name;
    EXPECT_EQ(after.c_lflag, before.c_lflag) << ending.name;
    EXPECT_EQ(::cfgetispeed(&after), static_cast<speed_t>(B115200)) << ending.name;
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B115200)) << ending.name;
    // Compares the whole control character array, including the VMIN of 4 set above, and dumps it
    // in hex so that a difference can be read.
    EXPECT_EQ(hexDump(std::string_view(reinterpret_cast<const char*>(after.c_cc), NCCS)),
              hexDump(std::string_view(reinterpret_cast<const char*>(before.c_cc), NCCS)))
        << ending.name;
    EXPECT_EQ(harness.console.screen(), ending.screen) << ending.name;
  }
}

}  // namespace
}  // namespace velna
