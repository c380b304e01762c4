/*
 * Feeds a RecordReader from a fake port and checks the tokens it gives, the sum it keeps and what
 * reaches the capture. Characters go from the port through PortFeed, which also writes them to the
 * capture file, to the reader. A record is read in a fixed order: the ':' with readChar, then the
 * header, the data tokens, the checksum pair, and last the question whether the sum is right.
 */
#include "backup/record_reader.h"

#include "backup/capture_file.h"
#include "backup/port_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;
using testing::record;

class RecordReaderTest : public ::testing::Test {
 protected:
  // create gives a value that tests true when it fails, hence the ASSERT_FALSE.
  void SetUp() override { ASSERT_FALSE(capture.create("TEL.VEL")); }

  void send(std::string_view bytes) { h.port.arrive(bytes); }
  [[nodiscard]] const std::string& captured() const { return h.files.content("TEL.VEL"); }
  // Reads the data tokens of a record as the handlers do.
  void readData(int tokens) {
    // The reader sums the header and the checksum pair itself, but data tokens count only once
    // they are handed to addToChecksum. value() throws if the feed ended before the pair.
    for (int i = 0; i < tokens; ++i) reader.addToChecksum(hexValue(reader.readPair().value()));
  }
  // The ':' must have been taken before this call.
  RecordHeader header() {
    RecordHeader read;
    EXPECT_TRUE(reader.readHeader(read));
    return read;
  }

  // Members are built in this order, each on the ones above it, so the order of declaration
  // matters.
  Harness h;
  CaptureFile capture{h.files};
  PortFeed feed{h.port, capture};
  RecordReader reader{feed};
};

TEST_F(RecordReaderTest, ReadHeaderTakesTheFourTokensAsText) {
  send(record(": 03 80 7a 00 41 42 43 B7"));
  ASSERT_EQ(reader.readChar(), ':');
  const RecordHeader read = header();
  EXPECT_EQ(read.count, 3);
  EXPECT_EQ(read.attribute, "80");
  EXPECT_EQ(read.second, "7a");
  EXPECT_EQ(read.type, "00");
  // Three data tokens and the checksum, two characters each, are still at the port.
  EXPECT_EQ(h.port.waitingCount(), 8u);
}

TEST_F(RecordReaderTest, ReadHeaderStartsANewSum) {
  // If this 7 survived readHeader, the sum would be 256 + 7 = 263 and the check below would fail.
  reader.addToChecksum(7);
  send(record(":00 00 00 01 FF"));
  (void)reader.readChar();
  (void)header();
  EXPECT_TRUE(reader.readChecksumPair());
  EXPECT_TRUE(reader.checksumOk());
}

// A record is right when its sum is a multiple of 256, zero included. The token "-F" counts as
// -15, so -15 + 1 + 14 gives 0.
TEST_F(RecordReaderTest, SumCoversHeaderDataAndChecksum) {
  const struct {
    std::string spaced;
    int dataTokens;
    bool ok;
  } cases[] = {
      {": 01 00 00 02 00 FD", 1, true},        // 256
      {": 03 C0 00 00 41 42 43 77", 3, true},  // 512
      {": 00 00 00 01 FF", 0, true},
      {": 00 00 00 FF 01", 0, true},
      {": 00 00 00 01 00", 0, false},
      {": 01 00 00 02 00 FC", 1, false},       // 255
      {": -F 00 00 01 0E", 0, true},           // 0 with a negative token
      {": -F 00 00 01 00", 0, false},          // -14
      {": 00 00 00 00 00", 0, true},           // 0
  };
  for (const auto& c : cases) {
    Harness local;
    CaptureFile file(local.files);
    ASSERT_FALSE(file.create("X.VEL"));
    PortFeed portFeed(local.port, file);
    RecordReader r(portFeed);
    local.port.arrive(record(c.spaced));
    (void)r.readChar();
    RecordHeader read;
    ASSERT_TRUE(r.readHeader(read)) << c.spaced;
    for (int i = 0; i < c.dataTokens; ++i) r.addToChecksum(hexValue(r.readPair().value()));
    // True here means only that both characters came; a wrong sum shows in checksumOk alone.
    ASSERT_TRUE(r.readChecksumPair()) << c.spaced;
    EXPECT_EQ(r.checksumOk(), c.ok) << c.spaced;
    EXPECT_EQ(local.port.waitingCount(), 0u) << c.spaced;
  }
}

TEST_F(RecordReaderTest, CaptureHoldsEveryCharacterTakenRawAndNothingElse) {
  // Eight bytes without a ':', so the scan below runs over them all.
  const std::string between("\r\n\x1A\x80\xFF \"!", 8);
  const std::string mode = record(": 01 00 00 02 00 FD");
  send(between + mode + "\r\nNOT READ");
  while (reader.readChar() != ':') {
  }
  (void)header();
  readData(1);
  EXPECT_TRUE(reader.readChecksumPair());
  EXPECT_EQ(captured(), between + mode) << hexDump(captured());
  EXPECT_EQ(captured(), h.port.taken());
  // What follows the record, "\r\nNOT READ", is 2 + 8 characters and stays at the port.
  EXPECT_EQ(h.port.waitingCount(), 10u);
  EXPECT_TRUE(h.port.sent().empty());
}

// A live port's reader takes only what each read asks for, so that it never
// holds characters the flow control would not see waiting.
TEST_F(RecordReaderTest, ALivePortHoldsNothingBetweenReads) {
  send("\r\n" + record(": 03 C0 00 00 41 42 43 77") + "\r\n");
  EXPECT_TRUE(reader.held().empty());
  while (reader.readChar() != ':') EXPECT_TRUE(reader.held().empty());
  (void)header();
  EXPECT_TRUE(reader.held().empty());
  readData(3);
  EXPECT_TRUE(reader.held().empty());
  EXPECT_TRUE(reader.readChecksumPair());
  EXPECT_TRUE(reader.held().empty());
  EXPECT_EQ(h.port.waitingCount(), 2u);
}

TEST_F(RecordReaderTest, ReadPairReturnsAndCapturesBothCharacters) {
  // An end-of-file character, line ends and a high byte are plain data to readPair.
  send(std::string("\x1A\r\xFE\n", 4));
  EXPECT_EQ(reader.readPair(), std::string("\x1A\r", 2));
  EXPECT_EQ(reader.readPair(), std::string("\xFE\n", 2));
  EXPECT_EQ(captured(), std::string("\x1A\r\xFE\n", 4));
}

// A capture that cannot keep what came ends the feed with its failure: the
// read gives nothing, and what was kept before stays.
TEST(RecordReaderFailureTest, ACaptureThatFailsEndsTheFeedWithItsFailure) {
  Harness h;
  // Room for three bytes: "AB" fits, then 'C' is kept and 'D' is not, so the second pair fails
  // halfway and the capture ends as "ABC".
  h.files.limitSize("TEL.VEL", 3);
  CaptureFile capture{h.files};
  ASSERT_FALSE(capture.create("TEL.VEL"));
  PortFeed feed{h.port, capture};
  RecordReader reader{feed};
  h.port.arrive("ABCD");
  EXPECT_EQ(reader.readPair(), std::string("AB"));
  EXPECT_EQ(reader.readPair(), std::nullopt);
  const CharacterFeed::Refill& ending = reader.feedEnding();
  EXPECT_EQ(ending.kind, CharacterFeed::Refill::Kind::Failed);
  ASSERT_TRUE(ending.failure);
  const FileIoFailure* failure = std::get_if<FileIoFailure>(&*ending.failure);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->failure.kind, FatalError::DiskFull);
  EXPECT_EQ(failure->location().rfind("writing TEL.VEL: ", 0), 0u) << failure->location();
  EXPECT_EQ(h.files.content("TEL.VEL"), "ABC");
  // The failure is handed back as a value; nothing is printed on the console.
  EXPECT_EQ(h.console.screen(), "");
}

}  // namespace
}  // namespace velna
