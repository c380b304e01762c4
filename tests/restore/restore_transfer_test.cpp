#include "restore/restore_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "link/device_serial_port.h"
#include "base/text/texts.h"
#include "restore/capture_reader.h"
#include "restore/counting_file_system.h"
#include "support/fake_serial_device.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;
using testing::record;

constexpr char kDC1 = 0x11;
constexpr char kDC3 = 0x13;
const std::string DC1(1, kDC1);
const std::string DC3(1, kDC3);

// The port keeps one transcript of the line: what the PC sent, as it is, and
// every character the PC took from the organizer, in brackets.
class TranscriptPort : public testing::FakePort {
 public:
  using FakePort::FakePort;
  PortRead readChars(int count) override {
    PortRead taken = FakePort::readChars(count);
    // A read that failed before its first character took nothing.
    if (!taken.failure || !taken.chars.empty()) transcript += "[" + taken.chars + "]";
    return taken;
  }
  PortStatus write(std::string_view bytes) override {
    transcript += bytes;
    return FakePort::write(bytes);
  }
  std::string transcript;
};

const std::string kQuestion = "START\r\n" + std::string(texts::kRestoreNameQuestion) + "\r\n? TEL\r\n";
const std::string kStartLine = "\r\n\r";

class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest() {
    console.attach(end);
    // The restore's own endings never wait for a key; an interactive console
    // would show where one did.
    console.setInteractive(true);
    port.responder = [this](testing::FakePort& p, std::string_view) {
      const std::size_t sent = p.sent().size() - std::min(p.sent().size(), kStartLine.size());
      if (auto it = arrivals_.find(sent); it != arrivals_.end()) {
        p.arrive(it->second);
        arrivals_.erase(it);
      }
    };
  }

  // The capture TEL.VEL, and the user's answer TEL to the name question.
  void capture(std::string bytes) {
    files.put("TEL.VEL", std::move(bytes));
    console.typeLine("TEL");
  }
  // The organizer's characters in the start handshake, ending with DC1.
  void organizerReady(const std::string& before = "") { port.arriveOnWait(before + DC1); }
  // Characters that arrive when the PC next waits for one with none waiting.
  void answers(std::string chunk) { port.arriveOnWait(std::move(chunk)); }
  // Characters that arrive at once when `count` capture bytes have been sent.
  void afterSending(std::size_t count, std::string bytes) { arrivals_[count] = std::move(bytes); }

  // The exit status when the restore ended the program, nullopt when it returned.
  std::optional<int> run() {
    return testing::exitStatusOf([this] { restore.run(); });
  }
  // The transcript after the start line and the organizer's DC1.
  std::string lineAfterReady() const {
    const std::string head = kStartLine + "[" + DC1 + "]";
    EXPECT_EQ(port.transcript.substr(0, head.size()), head) << hexDump(port.transcript);
    return port.transcript.substr(std::min(head.size(), port.transcript.size()));
  }
  // The screen after the answered name question and the shown DC1.
  std::string screenAfterReady() const {
    const std::string head = kQuestion + DC1 + "\r\n";
    const std::string& screen = console.screen();
    EXPECT_EQ(screen.substr(0, head.size()), head) << hexDump(screen);
    return screen.substr(std::min(head.size(), screen.size()));
  }
  void expectPortClosed(int closes = 1) const {
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.closes(), closes);
  }

  StopRequests stops;
  testing::FakeConsole console;
  ProgramEnd end{console, stops};
  TranscriptPort port{&end, &stops};
  testing::MemoryFileSystem files;
  RestoreTransfer restore{console, port, files, end};

 private:
  std::map<std::size_t, std::string> arrivals_;
};

const std::string kItemEnd = record(": 00 00 00 01 FF");
const std::string kStopped = std::string(texts::kRestoreStopped) + "\r\n\a\a";
std::string wrongAnswer(const std::string& shown, int code) {
  return shown + std::string(texts::kRestoreError) + numberText(code) + "\r\n";
}

// --- The opening and the start handshake ---

TEST_F(RestoreTest, SendsTheStartLineAndShowsEveryCharacterUntilDc1OnItsOwnLine) {
  capture(kItemEnd);
  organizerReady(DC3 + "#!A\r");
  answers("#");

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(port.opens(), std::vector<SerialConfig>{SerialConfig::Restore});
  EXPECT_EQ(port.transcript, "\r\n\r[" + DC3 + "][#][!][A][\r][" + DC1 + "]" + kItemEnd + "[#]")
      << hexDump(port.transcript);
  EXPECT_EQ(console.screen(), kQuestion + DC3 + "\r\n#\r\n!\r\nA\r\n\r\r\n" + DC1 + "\r\n#");
  expectPortClosed();
}

TEST_F(RestoreTest, AnEmptyCaptureSendsOnlyTheStartLine) {
  capture("");
  organizerReady();

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(lineAfterReady(), "");
  EXPECT_EQ(screenAfterReady(), "");
  expectPortClosed();
}

TEST_F(RestoreTest, TheCaptureEndsBeforeItsFirstEndOfFileByte) {
  capture("AB\x1A" "C" + kItemEnd);
  organizerReady();

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(lineAfterReady(), "AB");
  expectPortClosed();
}

TEST_F(RestoreTest, EveryOtherByteIsSentUnchanged) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x1A && b != ':') bytes.push_back(static_cast<char>(b));
  }
  capture(bytes);
  organizerReady();

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(port.sent(), kStartLine + bytes);
}

TEST_F(RestoreTest, AMissingCaptureIsReportedAfterTheNameAndClosesThePort) {
  console.setInteractive(false);
  console.typeLine("TEL");

  EXPECT_EQ(run(), 0);

  EXPECT_EQ(console.screen(), kQuestion + "\r\nFile not found (opening TEL.VEL)\r\n");
  EXPECT_EQ(port.sent(), "");
  expectPortClosed();
}

TEST_F(RestoreTest, AnotherRefusalIsReportedWithItsOwnKind) {
  console.setInteractive(false);
  capture("AB");
  files.failOpen("TEL.VEL", {FatalError::PermissionDenied, "access refused"});

  EXPECT_EQ(run(), 0);

  EXPECT_EQ(console.screen(),
            kQuestion + "\r\nPermission denied (opening TEL.VEL: access refused)\r\n");
  expectPortClosed();
}

// The read is the capture's second: the first buffer went out whole, the
// item in it answered.
TEST_F(RestoreTest, AReadFailureOfTheCaptureEndsTheProgramWithItsReportAndEverythingClosed) {
  console.setInteractive(false);
  testing::CountingFileSystem failing;
  failing.memory.put("TEL.VEL", kItemEnd + std::string(CaptureReader::kBufferSize, 'A'));
  failing.failReadNumber2 = FileFailure{FatalError::DeviceIoError, "input/output error"};
  console.typeLine("TEL");
  organizerReady();
  answers("#");
  RestoreTransfer reading{console, port, failing, end};

  EXPECT_EQ(testing::exitStatusOf([&] { reading.run(); }), 0);

  EXPECT_EQ(lineAfterReady(),
            kItemEnd + "[#]" + std::string(CaptureReader::kBufferSize - kItemEnd.size(), 'A'));
  EXPECT_EQ(screenAfterReady(), "#\r\nDevice I/O error (reading TEL.VEL: input/output error)\r\n");
  expectPortClosed();
  EXPECT_EQ(failing.reads, 2);
  EXPECT_EQ(failing.openInputs, 0) << "the capture is released";
}

// A failure of the port ends the program with its report.
TEST_F(RestoreTest, APortThatFailsToOpenEndsTheProgramWithItsReport) {
  console.setInteractive(false);
  capture(kItemEnd);
  port.failOpen();

  EXPECT_EQ(run(), 0);

  EXPECT_EQ(console.screen(), "START\r\n\r\nDevice unavailable (fake port)\r\n");
  EXPECT_EQ(port.sent(), "");
}

TEST_F(RestoreTest, AReadThatFailsWhileTheAnswerIsAwaitedEndsTheProgramWithThePortClosed) {
  console.setInteractive(false);
  capture(kItemEnd);
  organizerReady();
  port.responder = [](testing::FakePort& p, std::string_view) {
    if (p.sent() == kStartLine + kItemEnd) p.failNextRead(FatalError::DeviceIoError);
  };

  EXPECT_EQ(run(), 0);

  EXPECT_EQ(lineAfterReady(), kItemEnd);
  EXPECT_EQ(screenAfterReady(), "\r\nDevice I/O error (fake port)\r\n");
  expectPortClosed();
}

TEST_F(RestoreTest, ABreakWhileSendingEndsTheProgramWithThePortClosed) {
  console.setInteractive(false);
  capture("ABCDEF");
  organizerReady();
  port.responder = [this](testing::FakePort& p, std::string_view) {
    if (p.sent().size() == kStartLine.size() + 3) stops.request(StopRequest::Break);
  };

  EXPECT_EQ(run(), 0);

  EXPECT_EQ(lineAfterReady(), "ABC");
  EXPECT_EQ(screenAfterReady(), "*Break*");
  expectPortClosed();
}

// --- Characters waiting while the capture is sent ---

TEST_F(RestoreTest, ALoneWaitingCharacterDoesNotStopTheSending) {
  capture("ABCDEF");
  organizerReady();
  afterSending(2, DC3);

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(lineAfterReady(), "ABCDEF");
  EXPECT_EQ(port.waitingCount(), 1u);
}

TEST_F(RestoreTest, TwoWaitingCharactersPauseBeforeTheNextOneOldestFirst) {
  capture("ABCDEF");
  organizerReady();
  afterSending(2, DC3);
  afterSending(4, "A");
  answers(DC1);

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(lineAfterReady(), "ABCD[" + DC3 + "][A][" + DC1 + "]EF");
  EXPECT_EQ(screenAfterReady(), "\a\aASC$= 65 \r\n");
}

TEST_F(RestoreTest, ANumberSignEndsAPauseAndLeavesTheNextCharacterWaiting) {
  capture("ABCDEFGH");
  organizerReady();
  afterSending(2, "#X");
  afterSending(5, DC1);

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(lineAfterReady(), "AB[#]CDE[X][" + DC1 + "]FGH");
  EXPECT_EQ(screenAfterReady(), "\a\aASC$= 88 \r\n");
  EXPECT_EQ(console.beeps(), 2);
}

// --- How each character is served ---

struct Reaction {
  const char* what;
  std::string answer;        // what the organizer sends
  std::string line;          // the transcript after DC1
  std::string screen;        // the screen after the shown DC1
  std::optional<int> exit;   // nullopt: the restore returned
};

void PrintTo(const Reaction& r, std::ostream* os) { *os << r.what; }

// A pause begins with two DC3 waiting after "AB"; the answer arrives then.
class PauseReaction : public RestoreTest, public ::testing::WithParamInterface<Reaction> {};

TEST_P(PauseReaction, IsServedAsTheTableSays) {
  const Reaction& r = GetParam();
  capture("ABCD");
  organizerReady();
  afterSending(2, DC3 + DC3);
  answers(r.answer);

  EXPECT_EQ(run(), r.exit);

  EXPECT_EQ(lineAfterReady(), "AB[" + DC3 + "][" + DC3 + "]" + r.line) << hexDump(port.transcript);
  EXPECT_EQ(screenAfterReady(), r.screen) << hexDump(console.screen());
  expectPortClosed();
}

INSTANTIATE_TEST_SUITE_P(
    WaitForResume, PauseReaction,
    ::testing::Values(
        Reaction{"DC1 lets the sending go on", DC1, "[" + DC1 + "]CD", "", std::nullopt},
        Reaction{"number sign lets the sending go on", "#", "[#]CD", "", std::nullopt},
        Reaction{"DC3 keeps waiting, nothing shown", DC3 + DC1,
                 "[" + DC3 + "][" + DC1 + "]CD", "", std::nullopt},
        Reaction{"exclamation mark stops the restore", "!", "[!]", kStopped, 0},
        Reaction{"another character beeps and shows its code", "A" + DC1,
                 "[A][" + DC1 + "]CD", "\a\aASC$= 65 \r\n", std::nullopt},
        Reaction{"a byte from 80 up shows its unsigned code", "\xE9" + DC1,
                 "[\xE9][" + DC1 + "]CD", "\a\aASC$= 233 \r\n", std::nullopt}));

// The answer to the item end sent first.
class AcknowledgementReaction : public RestoreTest,
                                public ::testing::WithParamInterface<Reaction> {};

TEST_P(AcknowledgementReaction, IsServedAsTheTableSays) {
  const Reaction& r = GetParam();
  capture(kItemEnd + "AB");
  organizerReady();
  answers(r.answer);

  EXPECT_EQ(run(), r.exit);

  EXPECT_EQ(lineAfterReady(), kItemEnd + r.line) << hexDump(port.transcript);
  EXPECT_EQ(screenAfterReady(), r.screen) << hexDump(console.screen());
  expectPortClosed();
}

INSTANTIATE_TEST_SUITE_P(
    AwaitAcknowledgement, AcknowledgementReaction,
    ::testing::Values(
        Reaction{"number sign is shown, sending goes on", "#", "[#]AB", "#", std::nullopt},
        Reaction{"DC3 shows W and a DC1 ends the pause and the wait", DC3 + DC1,
                 "[" + DC3 + "][" + DC1 + "]AB", "W", std::nullopt},
        Reaction{"DC3 shows W and a number sign ends the pause and the wait", DC3 + "#",
                 "[" + DC3 + "][#]AB", "W", std::nullopt},
        Reaction{"DC3 then another character during the pause", DC3 + "A" + DC1,
                 "[" + DC3 + "][A][" + DC1 + "]AB", "W\a\aASC$= 65 \r\n", std::nullopt},
        Reaction{"DC3 then the organizer's stop", DC3 + "!", "[" + DC3 + "][!]", "W" + kStopped, 0},
        Reaction{"DC1 is a wrong answer", DC1, "[" + DC1 + "]", wrongAnswer(DC1, 17), 0},
        Reaction{"exclamation mark is a wrong answer", "!", "[!]", wrongAnswer("!", 33), 0},
        Reaction{"another character is a wrong answer", "A", "[A]", wrongAnswer("A", 65), 0}));

TEST_F(RestoreTest, AWrongAnswerEndsWithoutABeep) {
  capture(kItemEnd);
  organizerReady();
  answers("A");

  EXPECT_EQ(run(), 0);

  EXPECT_EQ(console.beeps(), 0);
}

// --- Where the PC waits for the organizer's answer ---

struct ItemEndCase {
  const char* what;
  std::string capture;
  std::string line;  // the transcript after DC1 when every wait is answered "#"
};

void PrintTo(const ItemEndCase& c, std::ostream* os) { *os << c.what; }

class ItemEndWait : public RestoreTest, public ::testing::WithParamInterface<ItemEndCase> {};

TEST_P(ItemEndWait, FollowsTheRecords) {
  const ItemEndCase& c = GetParam();
  capture(c.capture);
  organizerReady();
  for (int i = 0; i < 4; ++i) answers("#");

  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(lineAfterReady(), c.line) << hexDump(port.transcript);
}

const std::string kMode = record(": 01 00 00 02 00 FD");
const std::string kField = record(": 04 00 00 00 45 45 3C 6A CC");
const std::string kTransferEnd = record(": 00 00 00 FF 01");

INSTANTIATE_TEST_SUITE_P(
    Records, ItemEndWait,
    ::testing::Values(
        ItemEndCase{"item end", kItemEnd + "\r\n", kItemEnd + "[#]\r\n"},
        ItemEndCase{"marked item end", record(": 00 80 00 01 7F") + "AB",
                    record(": 00 80 00 01 7F") + "[#]AB"},
        ItemEndCase{"item end with a wrong checksum", record(": 00 00 00 01 00") + "AB",
                    record(": 00 00 00 01 00") + "[#]AB"},
        ItemEndCase{"item end with a lower-case checksum", record(": 00 00 00 01 ff") + "AB",
                    record(": 00 00 00 01 ff") + "[#]AB"},
        ItemEndCase{"item end with a count", record(": 05 00 00 01 FA") + "AB",
                    record(": 05 00 00 01 FA") + "[#]AB"},
        ItemEndCase{"01FF at the start of a field record", record(": 01 FF 00 00 41 BF") + "AB",
                    record(": 01 FF 00 00 41 BF") + "AB"},
        ItemEndCase{"01FF across data tokens 30 1F F2",
                    record(": 03 00 00 00 30 1F F2 BC") + "AB",
                    record(": 03 00 00 00 30 1F F2 BC") + "AB"},
        ItemEndCase{"01FF between records", "01FF" + kTransferEnd, "01FF" + kTransferEnd},
        ItemEndCase{"lower-case type ff is no transfer end",
                    record(": 07 00 00 ff 00 :0 00 00 00 1F F0 EB") + "AB",
                    record(": 07 00 00 ff 00 :0 00 00 00 1F F0 EB") + "AB"},
        ItemEndCase{"a whole backup",
                    kMode + "\r\n" + kField + "\r\n" + kItemEnd + "\r\n" + kField + "\r\n" +
                        record(": 00 80 00 01 7F") + "\r\n" + kTransferEnd,
                    kMode + "\r\n" + kField + "\r\n" + kItemEnd + "[#]\r\n" + kField + "\r\n" +
                        record(": 00 80 00 01 7F") + "[#]\r\n" + kTransferEnd}));

TEST_F(RestoreTest, ASecondRestoreFollowsItsCaptureAfresh) {
  // The first capture stops inside an item end; the second begins with what
  // would have finished it.
  capture(record(": 00 00 00 01"));
  organizerReady();
  EXPECT_EQ(run(), std::nullopt);

  port.transcript.clear();
  console.clearRecordedScreen();
  capture("FF" + kItemEnd);
  organizerReady();
  answers("#");
  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(lineAfterReady(), "FF" + kItemEnd + "[#]") << hexDump(port.transcript);
  EXPECT_EQ(screenAfterReady(), "#");
  EXPECT_EQ(port.opens(), (std::vector<SerialConfig>{SerialConfig::Restore, SerialConfig::Restore}));
  expectPortClosed(2);
}

// --- Answers that arrive together, through the real port ---
//
// The organizer's characters reach the PC in one piece, as a USB adapter
// delivers them in one packet. The restore runs over the real serial port
// on a fake device, so that the port's runs of characters meet them.

// One item: 13 + 2 + 17 + 2 + 11 = 45 characters up to its end, 58 in all.
const std::string kOneItem = record(": 01 00 00 02 00 FD") + "\r\n" +
                             record(": 03 C0 00 00 41 42 43 77") + "\r\n" + kItemEnd + "\r\n" +
                             record(": 00 00 00 FF 01");
constexpr std::size_t kUpToItemEnd = 45;

struct TogetherCase {
  const char* name;
  std::string toStartLine;              // the answer to CR LF CR
  std::string toItemEnd;                // the answer to the item end ("": none)
  std::vector<std::string> afterDrain;  // once the last answer above is read
  std::string screen;                   // after the shown DC1
  std::size_t sent;                     // capture characters sent
  std::optional<int> exit;              // nullopt: the restore returned
};

void PrintTo(const TogetherCase& c, std::ostream* os) { *os << c.name; }

std::string unexpected(int code) {
  return "\a\a" + std::string(texts::kUnexpectedChar) + numberText(code) + "\r\n";
}

class AnswersTogether : public ::testing::TestWithParam<TogetherCase> {
 protected:
  AnswersTogether() { console.attach(end); }

  std::shared_ptr<testing::FakeLine> line = std::make_shared<testing::FakeLine>();
  StopRequests stops;
  testing::FakeConsole console;
  ProgramEnd end{console, stops};
  DeviceSerialPort port{"/dev/fake", end, stops, testing::fakeDeviceOpener(line),
                         PortOptions{std::chrono::seconds(5), std::nullopt}};
  testing::MemoryFileSystem files;
  RestoreTransfer restore{console, port, files, end};
};

TEST_P(AnswersTogether, AreServedCharacterByCharacter) {
  const TogetherCase& c = GetParam();
  files.put("TEL.VEL", kOneItem);
  console.typeLine("TEL");
  console.setInteractive(true);
  bool startAnswered = false;
  bool itemAnswered = false;
  const auto answer = [&](testing::FakeLine& l, const std::string& bytes, bool last) {
    l.send(bytes);
    if (last) l.afterDrain.assign(c.afterDrain.begin(), c.afterDrain.end());
  };
  line->onWrite = [&](testing::FakeLine& l, std::string_view) {
    if (!startAnswered && l.written == kStartLine) {
      startAnswered = true;
      answer(l, c.toStartLine, c.toItemEnd.empty());
    } else if (!itemAnswered && !c.toItemEnd.empty() &&
               l.written.size() == kStartLine.size() + kUpToItemEnd) {
      itemAnswered = true;
      answer(l, c.toItemEnd, true);
    }
  };

  const std::optional<int> exit = testing::exitStatusOf([&] { restore.run(); });

  EXPECT_EQ(exit, c.exit);
  const std::string head = kQuestion + DC1 + "\r\n";
  EXPECT_EQ(console.screen(), head + c.screen) << hexDump(console.screen());
  EXPECT_EQ(line->written, kStartLine + kOneItem.substr(0, c.sent)) << hexDump(line->written);
}

INSTANTIATE_TEST_SUITE_P(
    Restore, AnswersTogether,
    ::testing::Values(
        // After the pause, DC1 lets one character go; X and Y then wait, so
        // the pause goes on, each shown, until "!" stops it.
        TogetherCase{"Dc1XYAfterAPause", DC1 + DC3 + DC3, "", {DC1 + "XY", "!"},
                     unexpected('X') + unexpected('Y') + kStopped, 1, 0},
        // DC1 ends the pause, one character goes, and DC3 DC3 pause again.
        TogetherCase{"Dc1Dc3Dc3AfterAPause", DC1 + DC3 + DC3, "", {DC1 + DC3 + DC3, "!"},
                     kStopped, 1, 0},
        // After the acknowledgement the check comes before the next
        // character: DC3 DC3 pause at once.
        TogetherCase{"AcknowledgementAndANewPause", DC1, "#" + DC3 + DC3, {"!"}, "#" + kStopped,
                     kUpToItemEnd, 0},
        // DC3 answers the item end ("W"), the second DC3 goes on pausing.
        TogetherCase{"PauseAndStopAtTheItemEnd", DC1, DC3 + DC3 + "!", {}, "W" + kStopped,
                     kUpToItemEnd, 0},
        // "!" alone after the acknowledgement waits unread: one character
        // does not stop the sending, and the restore completes.
        TogetherCase{"AcknowledgementAndALoneStop", DC1, "#!", {}, "#", kOneItem.size(),
                     std::nullopt},
        // X waiting alone does not pause the sending; it is then taken as
        // the item's answer.
        TogetherCase{"ALoneUnexpectedCharacter", DC1 + "X", "", {},
                     wrongAnswer("X", 'X'), kUpToItemEnd, 0}),
    [](const ::testing::TestParamInfo<TogetherCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velna
