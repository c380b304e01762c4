#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_transfer.h"
#include "backup/record_fixture.h"
#include "link/wire.h"

namespace velna::testing {
namespace {

constexpr std::string_view kStartCharacters = "\"!";  // never looked at

std::string opening(std::string_view name) {
  return line(" ") + line(texts::kBackupNameQuestion) + "? " + line(name) +
         line(texts::kReceiveReady) + line(texts::kTransferStarting) +
         line(texts::kReceivingBanner) + line(texts::kStopKeyHint);
}

std::string completion(std::string_view name) {
  return line(texts::kReceiveComplete) + std::string(texts::kFileNameOpen) + " " +
         std::string(name) + " " + line(texts::kFileNameClose);
}

const std::string kQuestion = line(texts::kAgainQuestion);
const std::string kEnd = line(texts::kEnd);
const std::string kHeader = line(texts::kListingHeader);

std::string joined(std::initializer_list<std::string_view> records) {
  std::string bytes;
  for (std::string_view r : records) bytes += record(r);
  return bytes;
}

class BackupTransferTest : public ::testing::Test {
 protected:
  // The organizer's start characters, then its records; each chunk arrives
  // when the program waits for a character.
  void organizerSends(std::initializer_list<std::string_view> records) {
    h.port.arriveOnWait(std::string(kStartCharacters));
    h.port.arriveOnWait(joined(records));
  }
  void typeName(std::string name) { h.console.typeLine(std::move(name)); }
  void press(std::string key) { h.console.pressKey(std::move(key)); }
  std::optional<int> run() {
    BackupTransfer transfer(h.console, h.port, h.files, h.end, state);
    return h.runUntilExit([&] { transfer.run(); });
  }

  [[nodiscard]] const std::string& listing(const std::string& name = "TEL") const {
    return h.files.content(name + ".MON");
  }
  [[nodiscard]] const std::string& capture(const std::string& name = "TEL") const {
    return h.files.content(name + ".VEL");
  }
  [[nodiscard]] const std::string& screen() const { return h.console.screen(); }
  [[nodiscard]] const std::string& sentToOrganizer() const { return h.port.sent(); }

  Harness h;
  BackupState state;
};

TEST_F(BackupTransferTest, ATypicalBackup) {
  organizerSends({": 01 00 00 02 00 FD", ": 04 00 00 00 45 45 3C 6A CC", ": 00 00 00 01 FF",
                  ": 00 00 00 FF 01"});
  typeName("TEL");
  press("N");
  EXPECT_EQ(run(), std::nullopt);

  EXPECT_EQ(listing(), kHeader + " \r\n" + line(texts::kTelephoneHeading) +
                           "\x93\x64\x8E\xE8 \r\n" + line(texts::kItemEndLine));
  EXPECT_EQ(capture(), joined({": 01 00 00 02 00 FD", ": 04 00 00 00 45 45 3C 6A CC",
                               ": 00 00 00 01 FF", ": 00 00 00 FF 01"}));
  EXPECT_EQ(screen(), opening("TEL") + "#" + completion("TEL") + kQuestion + kEnd);
  EXPECT_EQ(sentToOrganizer(), "\x11\r#\r");
  EXPECT_EQ(h.port.opens(), std::vector<SerialConfig>{SerialConfig::Backup});
  EXPECT_FALSE(h.port.isOpen());
  EXPECT_FALSE(h.files.file("TEL.MON").open);
  EXPECT_FALSE(h.files.file("TEL.VEL").open);
}

TEST_F(BackupTransferTest, TheListingWorkedExample) {
  const std::initializer_list<std::string_view> records = {
      ": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 03 80 00 00 61 62 63 57",
      ": 00 80 00 01 7F",    ": 01 00 00 02 30 CD",       ": 03 C0 00 00 41 42 43 77",
      ": 00 00 00 01 FF",    ": 00 00 00 FF 01"};
  organizerSends(records);
  typeName("TEL");
  press("n");
  EXPECT_EQ(run(), std::nullopt);

  const std::string expected =
      kHeader + " \r\n" + line(texts::kTelephoneHeading) + "ABC \r\n" +
      std::string(texts::kReadingPrefix) + "abc \r\n" + line(texts::kMarkLine) +
      line(texts::kItemEndLine) + " \r\n" + line(texts::kUserCharactersHeading) + " \r\n" +
      line(texts::kItemEndLine);
  EXPECT_EQ(listing(), expected);
  EXPECT_EQ(listing().size(), 127u);
  EXPECT_EQ(capture(), joined(records));
  EXPECT_EQ(sentToOrganizer(), "\x11\r#\r#\r");
  EXPECT_TRUE(state.userCharMode);
}

TEST_F(BackupTransferTest, ThePortIsOpenBeforeTheNameQuestionAndNoFileYet) {
  bool portOpen = false;
  bool noFiles = false;
  h.console.onReadLine = [&] {
    portOpen = h.port.isOpen();
    noFiles = !h.files.exists("TEL.MON") && !h.files.exists("TEL.VEL");
  };
  organizerSends({": 00 00 00 FF 01"});
  typeName("TEL");
  press("N");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_TRUE(portOpen);
  EXPECT_TRUE(noFiles);
}

// A capture name that cannot be written ends the program before any file
// is created, the listing's included.
TEST_F(BackupTransferTest, ARefusedCaptureNameEndsTheProgramBeforeAnyFileIsCreated) {
  h.files.failCreate("TEL.VEL", {FatalError::PermissionDenied, "permission denied"});
  organizerSends({": 00 00 00 FF 01"});
  typeName("TEL");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(h.files.names(), std::vector<std::string>{});
  EXPECT_NE(screen().find("Permission denied (creating TEL.VEL: permission denied)"),
            std::string::npos);
  EXPECT_EQ(screen().find(texts::kReceiveReady), std::string::npos);
  EXPECT_FALSE(h.port.isOpen());
}

// The header line and the start lines come before the wait for the
// organizer's start characters; nothing is sent before they arrive. While
// the transfer runs, its files are written under their .part names.
TEST_F(BackupTransferTest, TheTransferWaitsForTheStartCharacters) {
  typeName("TEL");
  EXPECT_THROW((void)run(), ScriptExhausted);
  EXPECT_EQ(h.files.content("TEL.MON.part"), kHeader);
  EXPECT_EQ(h.files.content("TEL.VEL.part"), "");
  EXPECT_FALSE(h.files.exists("TEL.MON"));
  EXPECT_FALSE(h.files.exists("TEL.VEL"));
  EXPECT_EQ(sentToOrganizer(), "");
  EXPECT_EQ(screen(), line(" ") + line(texts::kBackupNameQuestion) + "? " + line("TEL") +
                          line(texts::kReceiveReady) + line(texts::kTransferStarting));
}

struct OutcomeCase {
  std::string_view name;
  std::string read;    // what the transfer reads after the start characters
  std::string screen;  // after the opening lines, before the question
};

// Every outcome: its screen lines, and a capture that ends with the last
// character the outcome needed; what follows it is not read.
TEST_F(BackupTransferTest, EveryOutcome) {
  const OutcomeCase cases[] = {
      {"completed", record(": 00 00 00 FF 01"), completion("TEL")},
      {"calendar", record(": 01 00 00 02 80 7D"), line(texts::kCalendarNote) + completion("TEL")},
      {"transfer error", "\r\n\"", line(texts::kTransferErrorMessage)},
      {"organizer stop", "\r\n!", line(texts::kOrganizerStopMessage)},
      {"mode error", record(": 01 00 00 02 60 9D"), line(texts::kModeErrorMessage)},
      {"checksum error, item end", record(": 00 00 00 01 FE"), line(texts::kChecksumErrorMessage)},
      {"checksum error, transfer end", record(": 00 00 00 FF 02"),
       line(texts::kChecksumErrorMessage)},
      {"checksum error, field", record(": 01 C0 00 00 41 FF"),
       line(texts::kChecksumErrorMessage)},
      {"data selection error", record(": 01 20 00 00"), line(texts::kDataSelectionErrorMessage)},
      {"record type error", record(": 00 00 00 03"), line(texts::kRecordTypeErrorMessage)},
  };
  const std::string unread = "41:00000";
  for (const OutcomeCase& c : cases) {
    Harness fresh;
    BackupState freshState;
    fresh.port.arriveOnWait(std::string(kStartCharacters));
    fresh.port.arriveOnWait(c.read + unread);
    fresh.console.typeLine("TEL");
    fresh.console.pressKey("N");
    BackupTransfer transfer(fresh.console, fresh.port, fresh.files, fresh.end, freshState);
    EXPECT_EQ(fresh.runUntilExit([&] { transfer.run(); }), std::nullopt) << c.name;
    EXPECT_EQ(fresh.console.screen(), opening("TEL") + c.screen + kQuestion + kEnd) << c.name;
    EXPECT_EQ(fresh.files.content("TEL.VEL"), c.read) << c.name;
    EXPECT_EQ(fresh.port.sent(), "\x11\r") << c.name;
  }
}

TEST_F(BackupTransferTest, AnEmptyNameIsUsedAsTyped) {
  organizerSends({": 00 00 00 FF 01"});
  typeName("");
  press("N");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(listing(""), kHeader);
  EXPECT_EQ(capture(""), record(": 00 00 00 FF 01"));
  EXPECT_NE(screen().find(completion("")), std::string::npos);
}

// Y closes everything and starts again at the opening of the port, without
// clearing the screen; the same name gives fresh files.
TEST_F(BackupTransferTest, YStartsAnotherBackup) {
  for (const char* yes : {"Y", "y"}) {
    Harness fresh;
    BackupState freshState;
    fresh.port.arriveOnWait(std::string(kStartCharacters));
    fresh.port.arriveOnWait(joined({": 01 C0 00 00 41 FE", ": 00 00 00 01 FF", ": 00 00 00 FF 01"}));
    fresh.port.arriveOnWait(std::string(kStartCharacters));
    fresh.port.arriveOnWait(record(": 00 00 00 FF 01"));
    fresh.console.typeLine("TEL");
    fresh.console.typeLine("TEL");
    fresh.console.pressKey(yes);
    fresh.console.pressKey("N");
    BackupTransfer transfer(fresh.console, fresh.port, fresh.files, fresh.end, freshState);
    EXPECT_EQ(fresh.runUntilExit([&] { transfer.run(); }), std::nullopt) << yes;

    EXPECT_EQ(fresh.console.screen(), opening("TEL") + "#" + completion("TEL") + kQuestion +
                                          opening("TEL") + completion("TEL") + kQuestion + kEnd)
        << yes;
    EXPECT_EQ(fresh.files.content("TEL.MON"), kHeader) << yes;
    EXPECT_EQ(fresh.files.content("TEL.VEL"), record(": 00 00 00 FF 01")) << yes;
    EXPECT_EQ(fresh.port.opens().size(), 2u) << yes;
    EXPECT_EQ(fresh.port.closes(), 2) << yes;
    // Each backup wrote a listing of its own and put it in place.
    EXPECT_EQ(std::count(fresh.files.log().begin(), fresh.files.log().end(),
                         "rename TEL.MON.part TEL.MON"),
              2)
        << yes;
    EXPECT_EQ(fresh.files.file("TEL.MON").closes, 1) << yes;
    EXPECT_EQ(fresh.port.sent(), "\x11\r#\r\x11\r") << yes;
  }
}

// Only Y, y, N and n answer; a special key is one text of two bytes and is
// ignored whole, even when its code is the letter N.
TEST_F(BackupTransferTest, OtherKeysAreIgnored) {
  organizerSends({": 00 00 00 FF 01"});
  typeName("TEL");
  for (std::string key : {std::string("x"), std::string("\0;", 2), std::string("\0N", 2),
                          std::string("\r"), std::string(" "), std::string("N")}) {
    press(key);
  }
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(screen(), opening("TEL") + completion("TEL") + kQuestion + kEnd);
  EXPECT_EQ(h.console.keysLeft(), 0u);
  EXPECT_EQ(h.port.opens().size(), 1u);
}

// The keys were typed before the transfer began: they answer the two
// questions at once, in typing order.
TEST_F(BackupTransferTest, KeysTypedEarlyAnswerInTypingOrder) {
  press("q");
  press("y");
  press("Y");
  press("N");
  press("Y");
  for (int i = 0; i < 3; ++i) organizerSends({": 00 00 00 FF 01"});
  typeName("A");
  typeName("B");
  typeName("C");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(h.port.opens().size(), 3u);
  EXPECT_EQ(h.console.keysLeft(), 1u);
  EXPECT_TRUE(h.files.exists("C.VEL"));
}

// The question blocks on a key wait, it does not poll; the port stays open
// meanwhile.
TEST_F(BackupTransferTest, TheQuestionWaitsForAKey) {
  organizerSends({": 00 00 00 FF 01"});
  typeName("TEL");
  try {
    (void)run();
    ADD_FAILURE() << "the transfer returned without an answer";
  } catch (const ScriptExhausted& e) {
    EXPECT_EQ(std::string(e.what()), "waited for a key with none left");
  }
  EXPECT_TRUE(h.port.isOpen());
  EXPECT_EQ(screen(), opening("TEL") + completion("TEL") + kQuestion);
}

TEST_F(BackupTransferTest, UserCharModeSurvivesAnswerYAndANewBackup) {
  const std::string_view field = ": 03 C0 00 00 41 42 43 77";
  organizerSends({": 01 00 00 02 30 CD", ": 00 00 00 FF 01"});
  organizerSends({field, ": 00 00 00 01 FF", ": 00 00 00 FF 01"});
  typeName("A");
  typeName("B");
  press("Y");
  press("N");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(listing("B"), kHeader + " \r\n" + line(texts::kItemEndLine));
  EXPECT_TRUE(state.userCharMode);

  // A new backup from the menu: a new transfer with the program's state.
  organizerSends({field, ": 00 00 00 FF 01"});
  organizerSends({": 00 00 00 02 FE", field, ": 00 00 00 FF 01"});
  typeName("C");
  typeName("D");
  press("y");
  press("n");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(listing("C"), kHeader + " \r\n");
  // A count-0 mode record keeps the user-characters code and its heading.
  EXPECT_EQ(listing("D"), kHeader + " \r\n" + line(texts::kUserCharactersHeading) + " \r\n");
  EXPECT_EQ(state.lastModeCode, "30");
}

TEST_F(BackupTransferTest, ABreakDuringTheTransferEndsTheProgramWithEverythingClosed) {
  h.port.responder = [&](FakePort&, std::string_view written) {
    if (written == "#\r") h.stops.request(StopRequest::Break);
  };
  organizerSends({": 01 C0 00 00 41 FE", ": 00 00 00 01 FF", ": 01 C0 00 00 42 FD"});
  typeName("TEL");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(listing(), kHeader + "A \r\n" + line(texts::kItemEndLine));
  EXPECT_EQ(screen(), opening("TEL") + "#" + std::string(texts::kBreak));
  EXPECT_FALSE(h.port.isOpen());
  EXPECT_FALSE(h.files.file("TEL.MON").open);
  EXPECT_FALSE(h.files.file("TEL.VEL").open);
}

// A listing that the disk cannot hold ends the program where the write
// failed: the report names the file, nothing more is shown, answered or
// read, and the files keep what they had.
TEST_F(BackupTransferTest, AListingThatCannotBeWrittenEndsTheProgramWhereItFailed) {
  struct Case {
    std::string_view name;
    std::size_t room;       // bytes the listing may take
    std::string shown;      // after the name's line, before the report
    std::string captured;
    std::string sent;
  };
  const std::string mode = record(": 01 00 00 02 40 BD");
  const std::string field = record(": 03 C0 00 00 41 42 43 77");
  const std::string itemEnd = record(": 00 00 00 01 FF");
  const std::string started = line(texts::kReceiveReady) + line(texts::kTransferStarting);
  const std::string receiving =
      started + line(texts::kReceivingBanner) + line(texts::kStopKeyHint);
  const std::string noted = receiving + line(texts::kScheduleNote);
  const std::size_t header = kHeader.size();
  const std::size_t block = header + 3 + line(texts::kScheduleHeading).size();
  const Case cases[] = {
      {"the header line", 10, started, "", ""},
      {"a block's heading, before its note", header + 5, receiving, mode, "\x11\r"},
      {"a field's third character", block + 2, noted, mode + field.substr(0, 15), "\x11\r"},
      {"an item's end, before its mark", block + 6 + 3, noted, mode + field + itemEnd,
       "\x11\r#\r"},
  };
  for (const Case& c : cases) {
    Harness fresh;
    BackupState freshState;
    fresh.files.limitSize("TEL.MON.part", c.room);
    fresh.port.arriveOnWait(std::string(kStartCharacters));
    fresh.port.arriveOnWait(mode + field + itemEnd + record(": 00 00 00 FF 01"));
    fresh.console.typeLine("TEL");
    BackupTransfer transfer(fresh.console, fresh.port, fresh.files, fresh.end, freshState);
    EXPECT_EQ(fresh.runUntilExit([&] { transfer.run(); }), 0) << c.name;
    EXPECT_EQ(fresh.console.screen(),
              line(" ") + line(texts::kBackupNameQuestion) + "? " + line("TEL") + c.shown +
                  "\r\nDisk full (writing TEL.MON.part: no space left on device)\r\n")
        << c.name;
    EXPECT_EQ(fresh.files.content("TEL.VEL"), c.captured) << c.name;
    EXPECT_EQ(fresh.files.content("TEL.MON").size(), c.room) << c.name;
    EXPECT_EQ(fresh.port.sent(), c.sent) << c.name;
    EXPECT_FALSE(fresh.port.isOpen()) << c.name;
  }
}

// So does a capture: the character it could not keep is the last one read.
TEST_F(BackupTransferTest, ACaptureThatCannotBeWrittenEndsTheProgramAtTheRead) {
  const std::string mode = record(": 01 00 00 02 00 FD");
  h.files.limitSize("TEL.VEL.part", mode.size() + 4);
  organizerSends({": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 00 00 00 01 FF"});
  typeName("TEL");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen(), opening("TEL") +
                          "\r\nDisk full (writing TEL.VEL.part: no space left on device)\r\n");
  EXPECT_EQ(capture(), mode + ":03C");
  EXPECT_EQ(listing(), kHeader + " \r\n" + line(texts::kTelephoneHeading));
  EXPECT_EQ(sentToOrganizer(), "\x11\r");
  EXPECT_EQ(h.port.taken(), "\"!" + mode + ":03C0");
}

// A line that fails while a backup receives ends the program with the
// port's report; what was read before it is captured and listed.
TEST_F(BackupTransferTest, ALineThatFailsWhileReceivingEndsTheProgramWithItsReport) {
  h.port.responder = [&](FakePort& port, std::string_view written) {
    if (written == "#\r") port.failNextRead(FatalError::DeviceIoError);
  };
  organizerSends({": 01 C0 00 00 41 FE", ": 00 00 00 01 FF", ": 01 C0 00 00 42 FD"});
  typeName("TEL");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen(), opening("TEL") + "#" + "\r\nDevice I/O error (fake port)\r\n");
  EXPECT_EQ(capture(), joined({": 01 C0 00 00 41 FE", ": 00 00 00 01 FF"}));
  EXPECT_EQ(listing(), kHeader + "A \r\n" + line(texts::kItemEndLine));
  EXPECT_EQ(sentToOrganizer(), "\x11\r#\r");
  EXPECT_FALSE(h.port.isOpen());
}

// So does an answer that cannot be sent: the item is neither listed nor
// shown.
TEST_F(BackupTransferTest, AnAnswerThatCannotBeSentEndsTheProgramWithItsReport) {
  h.port.responder = [&](FakePort& port, std::string_view written) {
    if (written == "\x11\r") port.failNextWrite(FatalError::DeviceIoError);
  };
  organizerSends({": 01 C0 00 00 41 FE", ": 00 00 00 01 FF", ": 00 00 00 FF 01"});
  typeName("TEL");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen(), opening("TEL") + "\r\nDevice I/O error (fake port)\r\n");
  EXPECT_EQ(capture(), joined({": 01 C0 00 00 41 FE", ": 00 00 00 01 FF"}));
  EXPECT_EQ(listing(), kHeader + "A \r\n");
  EXPECT_EQ(sentToOrganizer(), "\x11\r");
  EXPECT_FALSE(h.port.isOpen());
}

}  // namespace
}  // namespace velna::testing
