// The command mode's pieces around the transfers: the progress line, the
// meter on the port, the quiet console's last line, the device lines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/devices_command.h"
#include "app/metered_port.h"
#include "app/progress_line.h"
#include "support/fakes.h"
#include "support/port_calls.h"

namespace velna {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each row's figures can be worked by hand. The rate is characters over elapsed time: 1746 in 2 s
// is 873. The share sent is cut, not rounded, so 900 of 100'000 (0.9%) shows 0%. The time left is
// the rest over the rate: 99'100 / 900 is 110 s, shown as 1:50. Without a total, neither share nor
// time left appears; with a total but a rate of 0, only the share does, as there is nothing to
// divide by.
TEST(ProgressTextTest, Table) {
  struct Case {
    TransferCounts counts;
    Clock::duration elapsed;
    // The exact text expected. "item" and "character" turn singular at 1, but the rate keeps its
    // plural, as in "1 characters/s".
    std::string text;
  };
  const std::vector<Case> table = {
      {{0, 0, std::nullopt}, 0s, "0 items, 0 characters, 0 characters/s"},
      {{1, 1, std::nullopt}, 1s, "1 item, 1 character, 1 characters/s"},
      {{12, 1746, std::nullopt}, 2s, "12 items, 1746 characters, 873 characters/s"},
      {{3, 960, 2880}, 1s, "3 items, 960 characters, 960 characters/s, 33% sent, 0:02 left"},
      {{9, 900, 100'000}, 1s, "9 items, 900 characters, 900 characters/s, 0% sent, 1:50 left"},
      {{18, 2553, 2553}, 3s, "18 items, 2553 characters, 851 characters/s, 100% sent, 0:00 left"},
      {{0, 0, 2553}, 0s, "0 items, 0 characters, 0 characters/s, 0% sent"},
  };
  for (const Case& c : table) EXPECT_EQ(progressText(c.counts, c.elapsed), c.text) << c.text;
}

TEST(ProgressLineTest, RedrawsAtMostTenTimesASecondFromTheFirstCharacterAndErasesItself) {
  Clock::time_point now{};
  std::vector<std::string> drawn;
  ProgressLine line([&](std::string_view text) { drawn.emplace_back(text); }, [&] { return now; });
  line.finish();
  EXPECT_TRUE(drawn.empty()) << "nothing to erase before the first draw";
  line.update({});
  now += 60s;  // the organizer's user starts the transmission
  for (int step = 0; step < 30; ++step) {
    // Step n reports n items and 10n characters, so step 0 still reports nothing and step 1, at
    // 60.01 s, brings the first characters.
    line.update({step, static_cast<std::uint64_t>(step) * 10, std::nullopt});
    now += 10ms;
  }
  ASSERT_EQ(drawn.size(), 4U);  // at 0 s, then 60 s, 60.1 s and 60.2 s
  EXPECT_EQ(drawn[0], "\r0 items, 0 characters, 0 characters/s\x1b[K");
  EXPECT_EQ(drawn[1], "\r0 items, 0 characters, 0 characters/s\x1b[K");
  // 100 characters in the 90 ms since the first one came, at 60.01 s.
  EXPECT_EQ(drawn[2], "\r10 items, 100 characters, 1111 characters/s\x1b[K");
  // Finishing returns to the line's start and clears it, leaving no progress text behind for
  // whatever is printed next.
  line.finish();
  EXPECT_EQ(drawn.back(), "\r\x1b[K");
}

// The meter sits between the test and a fake port: calls go in through `port`, while `fake`
// supplies the input and records the output. `port` is declared last because it is built from
// `fake` and its callback writes to `heard`, so both must exist before it and outlast it.
class MeteredPortTest : public ::testing::Test {
 protected:
  testing::FakePort fake;
  std::vector<TransferCounts> heard;
  MeteredPort port{fake, [this](const TransferCounts& counts) { heard.push_back(counts); }};
};

// In a backup the characters read count and so do the "#" lines written. "xy" is read while the
// start characters are awaited and stays out; ":0" and "0" follow and make 3. The last two zeros
// are never read, so they do not count either. Of the four lines written, the two "#" make 2
// items, while "\x11" and "\x13" add none.
TEST_F(MeteredPortTest, ABackupCountsWhatArrivesAfterTheStartCharactersAndEveryAcknowledgement) {
  testing::ok(port.open(SerialConfig::Backup));
  fake.arrive("xy:0000");
  port.awaiting(Awaiting{Awaiting::What::StartCharacters});
  EXPECT_EQ(testing::read(port, 2), "xy");
  port.awaiting(Awaiting{Awaiting::What::Organizer});
  testing::ok(port.writeLine("\x11"));
  EXPECT_EQ(testing::read(port, 2), ":0");
  EXPECT_EQ(testing::read(port, 1), "0");
  testing::ok(port.writeLine("#"));
  testing::ok(port.writeLine("\x13"));
  testing::ok(port.writeLine("#"));
  EXPECT_EQ(port.counts().characters, 3U);
  EXPECT_EQ(port.counts().items, 2);
  EXPECT_EQ(fake.sent(), "\x11\r#\r\x13\r#\r");
  EXPECT_FALSE(heard.empty());
}

// In a restore the characters written count, but only once the organizer's "\x11" has been read.
// The opening writeLine puts three characters on the port, "\r\n" and the "\r" that writeLine
// adds, and none of them is counted; substr(3) below skips the same three.
TEST_F(MeteredPortTest, ARestoreCountsTheCaptureSentAfterTheOrganizerAnsweredAndItsItemEnds) {
  testing::ok(port.open(SerialConfig::Restore));
  port.setTotal(100);
  testing::ok(port.writeLine("\r\n"));
  fake.arrive("\x11");
  EXPECT_EQ(testing::read(port, 1), "\x11");
  // The restore names each item whose answer it waits for, right after
  // the item's end went out.
  long item = 0;
  for (const std::string record : {":00000001FF", "\r\n", ":00800001 7F", ":00000001FF"}) {
    // Written one character at a time, so the total must add up over many calls: 11 + 2 + 12 + 11
    // = 36.
    for (const char c : record) testing::ok(port.write(std::string(1, c)));
    // The "\r\n" between records counts as characters but ends no item, so no acknowledgement is
    // awaited after it. The three records give items 1 to 3.
    if (record != "\r\n") port.awaiting(Awaiting{Awaiting::What::Acknowledgement, ++item});
  }
  EXPECT_EQ(port.counts().characters, 11U + 2U + 12U + 11U);
  EXPECT_EQ(port.counts().items, 3);
  EXPECT_EQ(fake.sent().substr(3), ":00000001FF\r\n:00800001 7F:00000001FF");
  EXPECT_EQ(port.counts().total, 100U);
}

// A failed call comes back through the meter as the port gave it, and what
// it moved is not counted: the failure ends the transfer.
TEST_F(MeteredPortTest, AFailedReadIsPassedOnUncounted) {
  testing::ok(port.open(SerialConfig::Backup));
  fake.arrive("ab");
  EXPECT_EQ(testing::read(port, 1), "a");
  fake.failNextRead(FatalError::DeviceIoError);
  EXPECT_EQ(port.readChars(1).failure, PortFailure::device(FatalError::DeviceIoError, "fake port"));
  // Still 1 from the "a" read before, although two characters had arrived.
  EXPECT_EQ(port.counts().characters, 1U);
}

// An empty user field reads "free" and a missing latency timer is left out. The product text comes
// from the device, so its escape character must be printed as \x1B; sent raw, "\x1b[2J" would
// clear the user's terminal. The timer's wording is taken from latencyTimerText because it differs
// between Linux and Windows.
TEST(DevicesTextTest, OneLineADeviceWithTheEmptyFieldsLeftOutAndSysfsTextEscaped) {
  SerialDeviceInfo uart{"/dev/ttyS0", "", "serial", "", "", "", true, std::nullopt, ""};
  SerialDeviceInfo adapter{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_X-if00-port0", "ftdi_sio", "0403:6001",
                       "FT232R\x1b[2J", "process 812 (picocom)", false, 16, ""};
  EXPECT_EQ(devicesText({}), "No serial device found\n");
  EXPECT_EQ(devicesText({uart, adapter}),
            "/dev/ttyS0  serial  free  may be opened\n"
            "/dev/ttyUSB0  /dev/serial/by-id/usb-FTDI_X-if00-port0  ftdi_sio  USB 0403:6001 "
            "\"FT232R\\x1B[2J\"  " +
                latencyTimerText(16) +
                "  in use by process 812 (picocom)  no access for this user (usually "
            "the dialout group: sudo adduser $USER dialout, then log in again)\n");
}

// The kernel's console is never chosen by itself, so a list holding nothing else is reported like
// an empty one, but with its own reason and the path found.
TEST(DevicesTextTest, NoDeviceToChooseGivesTheHintOfAMissingOne) {
  SerialDeviceInfo console;
  console.path = "/dev/ttyS0";
  console.kernelConsole = true;
  EXPECT_EQ(noDeviceReport({}), "Device unavailable (choosing the device: no such device)");
  EXPECT_EQ(noDeviceReport({console}),
            "Device unavailable (choosing the device: only the kernel's console, used only when "
            "named; found: /dev/ttyS0)");
}

// Being in use and being accessible are separate fields: COM1 is held by another program and still
// reads "may be opened".
TEST(DevicesTextTest, TheSystemsOwnNameFollowsThePathEscaped) {
  SerialDeviceInfo adapter{"COM3", "", "", "0403:6001", "", "", true, std::nullopt, "USB Serial Port (COM3)"};
  SerialDeviceInfo busy{"COM1", "", "", "", "", "another program", true, std::nullopt, "Port\x1b[2J"};
  EXPECT_EQ(devicesText({adapter, busy}),
            "COM3  \"USB Serial Port (COM3)\"  USB 0403:6001  free  may be opened\n"
            "COM1  \"Port\\x1B[2J\"  in use by another program  may be opened\n");
}

}  // namespace
}  // namespace velna
