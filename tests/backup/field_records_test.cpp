/*
 * Runs single field records through the record handlers and checks what reaches the listing, how
 * much of the stream is taken, and when the flow control polls. Each row of a table gets its own
 * RecordBench, because listing, capture and poll points add up over a bench's life. field()
 * handles one record alone, while send() followed by receive() runs the loop over several records
 * until an outcome.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/record_fixture.h"

namespace velna::testing {
namespace {

using FieldRecordTest = RecordFixture;

const std::string kReading(texts::kReadingPrefix);
// The blanks don't count: a colon and four two-character tokens make 9 characters.
const std::size_t kHeaderLength = record(": 00 00 00 00").size();

struct FieldCase {
  std::string_view record;
  std::string listing;
};

// All tokens, checksum included, must add up to a multiple of 256: 03 + C0 + 41 + 42 + 43 is 189
// in hex, and 77 makes it 200. Kanji pairs go from JIS to Shift JIS, so 45 45 is listed as 93 64.
TEST_F(FieldRecordTest, TheWorkedFields) {
  const FieldCase cases[] = {
      {": 03 C0 00 00 41 42 43 77", "ABC \r\n"},
      {": 03 80 00 00 61 62 63 57", kReading + "abc \r\n"},
      {": 04 00 00 00 45 45 3C 6A CC", "\x93\x64\x8E\xE8 \r\n"},
  };
  for (const FieldCase& c : cases) {
    RecordBench fixture;
    EXPECT_EQ(fixture.field(c.record), RecordResult::Continue) << c.record;
    EXPECT_EQ(fixture.listing(), c.listing) << c.record;
    EXPECT_EQ(fixture.capture(), record(c.record)) << c.record;
    EXPECT_EQ(fixture.unread(), 0u) << c.record;
  }
}

// The attribute's place within its range doesn't change the listing, but it still counts in the
// sum: 80 needs the checksum 3E, 9F needs 1F.
TEST_F(FieldRecordTest, AttributesAtTheBoundsOfTheFieldKindsAreAccepted) {
  const FieldCase cases[] = {
      {": 02 1F 00 00 45 45 55", "\x93\x64 \r\n"},
      {": 01 80 00 00 41 3E", kReading + "A \r\n"},
      {": 01 9F 00 00 41 1F", kReading + "A \r\n"},
      {": 01 C0 00 00 41 FE", "A \r\n"},
      {": 01 FF 00 00 41 BF", "A \r\n"},
  };
  for (const FieldCase& c : cases) {
    RecordBench fixture;
    EXPECT_EQ(fixture.field(c.record), RecordResult::Continue) << c.record;
    EXPECT_EQ(fixture.listing(), c.listing) << c.record;
  }
}

// Refusal comes straight after the header, so the checksum isn't read or judged either. The token
// -1 is a negative number and lies in no range.
TEST_F(FieldRecordTest, OtherAttributesAreRefusedWithoutReadingAToken) {
  for (std::string_view attribute : {"20", "7F", "A0", "BF", "-1"}) {
    RecordBench fixture;
    const std::string spaced = ": 01 " + std::string(attribute) + " 00 00 41 BF";
    EXPECT_EQ(fixture.field(spaced), RecordResult::DataSelectionError) << attribute;
    EXPECT_EQ(fixture.taken(), kHeaderLength) << attribute;
    EXPECT_EQ(fixture.listing(), "") << attribute;
    EXPECT_TRUE(fixture.port.pollPoints.empty()) << attribute;
  }
}

struct CountCase {
  std::string_view record;
  std::string listing;
  std::size_t unread;
};

// Count 0 (or below): no token. Count 1 in a double-byte field: no pair, so
// its one data token is taken as the checksum. An odd double-byte count
// leaves the line open and takes the last data token as the checksum; the
// record's own checksum token stays in the stream.
TEST_F(FieldRecordTest, SmallAndOddByteCounts) {
  // In the row with -F the count is minus 15, and -15 + 192 + 79 is 256. In the last row 03 + 45 +
  // 45 + 73 is 100 in hex, so 73 passes as the checksum and the two characters of 00 stay unread.
  const CountCase cases[] = {
      {": 00 C0 00 00 40", "", 0},
      {": 00 80 00 00 80", kReading, 0},
      {": 00 00 00 00 00", "", 0},
      {": -F C0 00 00 4F", "", 0},
      {": 01 00 00 00 FF", "", 0},
      {": 03 00 00 00 45 45 73 00", "\x93\x64", 2},
  };
  for (const CountCase& c : cases) {
    RecordBench fixture;
    EXPECT_EQ(fixture.field(c.record), RecordResult::Continue) << c.record;
    EXPECT_EQ(fixture.listing(), c.listing) << c.record;
    EXPECT_EQ(fixture.unread(), c.unread) << c.record;
  }
}

// Neither field ends its line, so the item end follows directly on the same one. The 00 left over
// from the second record is passed over by the loop before the next record start.
TEST_F(FieldRecordTest, AnOpenLineIsContinuedByTheNextText) {
  send(": 00 80 00 00 80");
  send(": 03 00 00 00 45 45 73 00");
  send(": 00 00 00 01 FF");
  send(": 00 00 00 FF 01");
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  EXPECT_EQ(listing(), kReading + "\x93\x64" + line(texts::kItemEndLine));
}

// Taken as the checksum, 3C gives 03 + 45 + 45 + 3C = C9, which is not 00. The pair was listed
// before that and stays.
TEST_F(FieldRecordTest, AnOddDoubleByteCountWhoseRealChecksumIsNotZeroFails) {
  EXPECT_EQ(field(": 03 00 00 00 45 45 3C 2C"), RecordResult::ChecksumError);
  EXPECT_EQ(listing(), "\x93\x64");
}

// The reading prefix and the line end are still written. A single-byte character inside a Kanji
// field, such as the pair 00 41, is kept too.
TEST_F(FieldRecordTest, UserCharModeLeavesOutSingleByteTextOnly) {
  const FieldCase cases[] = {
      {": 03 C0 00 00 41 42 43 77", " \r\n"},
      {": 03 80 00 00 61 62 63 57", kReading + " \r\n"},
      {": 04 00 00 00 45 45 3C 6A CC", "\x93\x64\x8E\xE8 \r\n"},
      {": 04 00 00 00 00 41 45 45 31", "A\x93\x64 \r\n"},
  };
  for (const FieldCase& c : cases) {
    RecordBench fixture;
    fixture.state.userCharMode = true;
    EXPECT_EQ(fixture.field(c.record), RecordResult::Continue) << c.record;
    EXPECT_EQ(fixture.listing(), c.listing) << c.record;
  }
}

// One blank for each pair, so line end codes in the data can't break the line; the third blank
// belongs to the line end.
TEST_F(FieldRecordTest, PairsOfLineEndCodesGiveBlanks) {
  EXPECT_EQ(field(": 04 00 00 00 00 0A 00 0D E5"), RecordResult::Continue);
  EXPECT_EQ(listing(), "   \r\n");
}

TEST_F(FieldRecordTest, AWrongChecksumLeavesTheWholeLineWritten) {
  EXPECT_EQ(field(": 03 C0 00 00 41 42 43 78"), RecordResult::ChecksumError);
  EXPECT_EQ(listing(), "ABC \r\n");
}

// Inside a record every two characters are a token, whatever they are.
TEST_F(FieldRecordTest, RecordStartStopAndTransferErrorCharactersAreData) {
  // 02 + C0 + 3E is already 100 in hex, so the two odd tokens together add nothing to the sum, and
  // each is listed as a blank.
  send(": 02 C0 00 00 :! \"3 3E");
  send(": 00 00 00 FF 01");
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  EXPECT_EQ(listing(), "   \r\n");
  EXPECT_EQ(capture(), record(": 02 C0 00 00 :! \"3 3E : 00 00 00 FF 01"));
}

struct PollCase {
  std::string_view record;
  std::vector<std::size_t> points;  // characters taken at each count reading
};

// The flow control is polled after every single-byte token and after the
// high token of every pair, each poll reading the count twice.
TEST_F(FieldRecordTest, PollPoints) {
  // The first data token ends at 9 + 2 = 11. Single-byte tokens then poll every 2 characters and
  // pairs every 4; the checksum token brings no poll.
  const PollCase cases[] = {
      {": 03 C0 00 00 41 42 43 77", {11, 11, 13, 13, 15, 15}},
      {": 03 80 00 00 61 62 63 57", {11, 11, 13, 13, 15, 15}},
      {": 04 00 00 00 45 45 3C 6A CC", {11, 11, 15, 15}},
      {": 03 00 00 00 45 45 73 00", {11, 11}},
      {": 00 C0 00 00 40", {}},
  };
  for (const PollCase& c : cases) {
    RecordBench fixture;
    (void)fixture.field(c.record);
    EXPECT_EQ(fixture.port.pollPoints, c.points) << c.record;
  }
}

TEST_F(FieldRecordTest, FlowControlInsideData) {
  // Two polls of two counts each: 193 sends the pause, and in the second poll 47 sends the resume.
  port.scriptPendingCounts({193, 193, 100, 47});
  EXPECT_EQ(field(": 02 C0 00 00 41 42 BB"), RecordResult::Continue);
  EXPECT_EQ(sentToOrganizer(), "\x13\r\x11\r");
  EXPECT_FALSE(replier.pauseSent());
}

TEST(FieldKindTest, AttributeRangesAndTheAttributeAWriterGives) {
  const struct {
    int attribute;
    std::optional<FieldKind> kind;
  } cases[] = {
      {0x00, FieldKind::Kanji},   {0x1F, FieldKind::Kanji},      {0x20, std::nullopt},
      {0x7F, std::nullopt},       {0x80, FieldKind::Reading},    {0x9F, FieldKind::Reading},
      {0xA0, std::nullopt},       {0xBF, std::nullopt},          {0xC0, FieldKind::SingleByte},
      {0xFF, FieldKind::SingleByte},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldKindOf(c.attribute), c.kind) << c.attribute;
  EXPECT_EQ(firstAttributeOf(FieldKind::Kanji), 0x00);
  EXPECT_EQ(firstAttributeOf(FieldKind::Reading), 0x80);
  EXPECT_EQ(firstAttributeOf(FieldKind::SingleByte), 0xC0);
}

}  // namespace
}  // namespace velna::testing
