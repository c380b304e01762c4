#include "backup/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;
using testing::record;

class RecordReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { capture.create("TEL.VEL"); }

  void send(std::string_view bytes) { h.port.arrive(bytes); }
  [[nodiscard]] const std::string& captured() const { return h.files.content("TEL.VEL"); }
  // Reads the data tokens of a record as the handlers do.
  void readData(int tokens) {
    for (int i = 0; i < tokens; ++i) reader.addToChecksum(hexValue(reader.readPair()));
  }

  Harness h;
  CaptureFile capture{h.files, h.end};
  RecordReader reader{h.port, capture, h.end};
};

TEST_F(RecordReaderTest, ReadHeaderTakesTheFourTokensAsText) {
  send(record(": 03 80 7a 00 41 42 43 B7"));
  ASSERT_EQ(reader.readChar(), ':');
  const RecordHeader header = reader.readHeader();
  EXPECT_EQ(header.count, 3);
  EXPECT_EQ(header.attribute, "80");
  EXPECT_EQ(header.second, "7a");
  EXPECT_EQ(header.type, "00");
  EXPECT_EQ(h.port.waitingCount(), 8u);
}

TEST_F(RecordReaderTest, ReadHeaderStartsANewSum) {
  reader.addToChecksum(7);
  send(record(":00 00 00 01 FF"));
  (void)reader.readChar();
  (void)reader.readHeader();
  reader.readChecksumPair();
  EXPECT_TRUE(reader.checksumOk());
}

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
    CaptureFile file(local.files, local.end);
    file.create("X.VEL");
    RecordReader r(local.port, file, local.end);
    local.port.arrive(record(c.spaced));
    (void)r.readChar();
    (void)r.readHeader();
    for (int i = 0; i < c.dataTokens; ++i) r.addToChecksum(hexValue(r.readPair()));
    r.readChecksumPair();
    EXPECT_EQ(r.checksumOk(), c.ok) << c.spaced;
    EXPECT_EQ(local.port.waitingCount(), 0u) << c.spaced;
  }
}

TEST_F(RecordReaderTest, CaptureHoldsEveryCharacterTakenRawAndNothingElse) {
  const std::string between("\r\n\x1A\x80\xFF \"!", 8);
  const std::string mode = record(": 01 00 00 02 00 FD");
  send(between + mode + "\r\nNOT READ");
  while (reader.readChar() != ':') {
  }
  (void)reader.readHeader();
  readData(1);
  reader.readChecksumPair();
  EXPECT_EQ(captured(), between + mode) << hexDump(captured());
  EXPECT_EQ(captured(), h.port.taken());
  EXPECT_EQ(h.port.waitingCount(), 10u);
  EXPECT_TRUE(h.port.sent().empty());
}

// A live port's reader takes only what each read asks for, so that it never
// holds characters the flow control would not see waiting.
TEST_F(RecordReaderTest, ALivePortHoldsNothingBetweenReads) {
  send("\r\n" + record(": 03 C0 00 00 41 42 43 77") + "\r\n");
  EXPECT_TRUE(reader.held().empty());
  while (reader.readChar() != ':') EXPECT_TRUE(reader.held().empty());
  (void)reader.readHeader();
  EXPECT_TRUE(reader.held().empty());
  readData(3);
  EXPECT_TRUE(reader.held().empty());
  reader.readChecksumPair();
  EXPECT_TRUE(reader.held().empty());
  EXPECT_EQ(h.port.waitingCount(), 2u);
}

TEST_F(RecordReaderTest, ReadPairReturnsAndCapturesBothCharacters) {
  send(std::string("\x1A\r\xFE\n", 4));
  EXPECT_EQ(reader.readPair(), std::string("\x1A\r", 2));
  EXPECT_EQ(reader.readPair(), std::string("\xFE\n", 2));
  EXPECT_EQ(captured(), std::string("\x1A\r\xFE\n", 4));
}

TEST_F(RecordReaderTest, CaptureFileIsClosedByTheProgramEnd) {
  send("AB");
  (void)reader.readPair();
  EXPECT_EQ(h.runUntilExit([&] { h.end.endProgram(); }), 0);
  EXPECT_FALSE(capture.isOpen());
  EXPECT_FALSE(h.files.file("TEL.VEL").open);
  EXPECT_EQ(captured(), "AB");
}

}  // namespace
}  // namespace velna
