#include "link/link_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;
using testing::record;

TEST(HexValueTest, FollowsSignAndDigitsOnly) {
  const struct {
    std::string token;
    int value;
  } cases[] = {
      {"3C", 60}, {"3c", 60}, {"3G", 3},  {"G3", 0},    {" 3", 0},  {"+", 0},
      {"-", 0},   {"-F", -15}, {"+F", 15}, {"FF", 255},  {"ff", 255}, {"00", 0},
      {"09", 9},  {"a0", 160}, {"+-", 0},  {"-3G", -3},  {"", 0},   {"0x", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexValue(c.token), c.value) << "token \"" << c.token << "\"";
  }
}

// The value of a two-character text, worked out character by character.
int twoCharacterValue(char first, char second) {
  const auto digit = [](char c) {
    const std::string_view digits = "0123456789abcdef";
    const std::size_t at = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  };
  if (first == '+' || first == '-') {
    const int value = std::max(digit(second), 0);
    return first == '-' ? -value : value;
  }
  if (digit(first) < 0) return 0;
  return digit(second) < 0 ? digit(first) : digit(first) * 16 + digit(second);
}

TEST(HexValueTest, EveryTwoCharacterTokenFollowsTheRule) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char text[] = {static_cast<char>(first), static_cast<char>(second)};
      const Token token(std::string_view(text, 2));
      const int expected = twoCharacterValue(text[0], text[1]);
      ASSERT_EQ(hexValue(token), expected) << "characters " << first << " " << second;
      ASSERT_EQ(hexValue(token.text()), expected) << "characters " << first << " " << second;
    }
  }
}

TEST(ChecksumTest, ValidExactlyOnMultiplesOf256) {
  const struct {
    std::vector<std::int64_t> values;
    bool ok;
  } cases[] = {
      {{}, true},
      {{0x00, 0x00, 0x00, 0x00, 0x00}, true},
      {{0x01, 0x00, 0x00, 0x02, 0x00, 0xFD}, true},  // 256
      {{0xFF, 0xFF, 0x02}, true},                    // 512
      {{0xFF}, false},                               // 255
      {{0x01, 0x00, 0x00, 0x02, 0x00, 0xFC}, false},  // 255
      {{0x01, 0x00, 0x00, 0x02, 0x00, 0xFE}, false},  // 257
      {{-15, -241}, true},                           // -256
      {{-15, 15}, true},                             // 0
      {{-15}, false},
      {{-1, -255, -256}, true},                      // -512
      {{-257}, false},
  };
  for (const auto& c : cases) {
    Checksum sum;
    for (std::int64_t v : c.values) sum.add(v);
    EXPECT_EQ(sum.ok(), c.ok) << "sum " << sum.sum();
  }
}

TEST(ChecksumTest, ResetStartsAgainFromZero) {
  Checksum sum;
  sum.add(5);
  sum.reset();
  EXPECT_EQ(sum.sum(), 0);
  EXPECT_TRUE(sum.ok());
}

TEST(RecordTypeTest, MatchesTypeTextsExactly) {
  const struct {
    std::string text;
    std::optional<RecordType> type;
  } cases[] = {
      {"00", RecordType::Field},   {"80", RecordType::Field},
      {"02", RecordType::Mode},    {"01", RecordType::ItemEnd},
      {"FF", RecordType::TransferEnd},
      {"ff", std::nullopt},        {"fF", std::nullopt},
      {" 1", std::nullopt},        {"1 ", std::nullopt},
      {"03", std::nullopt},        {"+1", std::nullopt},
      {"0", std::nullopt},         {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recordTypeOf(c.text), c.type) << "type \"" << c.text << "\"";
  }
}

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
  RecordReader reader{h.port, capture};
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
    RecordReader r(local.port, file);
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

class ReceiveFlowControlTest : public ::testing::Test {
 protected:
  // One poll that sees `first` and then `second` characters waiting.
  std::string pollWith(int first, int second) {
    h.port.clearSent();
    h.port.scriptPendingCounts({first, second});
    flow.poll();
    return h.port.sent();
  }
  void pause() {
    (void)pollWith(193, 193);
    ASSERT_TRUE(flow.pauseSent());
  }

  Harness h;
  ReceiveFlowControl flow{h.port};
  const std::string dc3{"\x13\r"};
  const std::string dc1{"\x11\r"};
};

TEST_F(ReceiveFlowControlTest, PausesAboveTheHighMarkAtEveryPoll) {
  EXPECT_EQ(pollWith(193, 193), dc3);
  EXPECT_TRUE(flow.pauseSent());
  EXPECT_EQ(pollWith(200, 200), dc3);
  EXPECT_TRUE(flow.pauseSent());
  EXPECT_EQ(pollWith(256, 256), dc3);
}

TEST_F(ReceiveFlowControlTest, CasesFromEitherState) {
  const struct {
    bool paused;
    int first;
    int second;
    std::string sent;
    bool pausedAfter;
  } cases[] = {
      {false, 192, 192, "", false},
      {false, 47, 47, "", false},
      {false, 0, 0, "", false},
      {true, 47, 47, "\x11\r", false},
      {true, 48, 48, "", true},
      {true, 192, 192, "", true},
      {true, 100, 47, "\x11\r", false},    // the resume test uses the second count
      {true, 47, 100, "", true},
      {false, 193, 10, "\x13\r\x11\r", false},
  };
  for (const auto& c : cases) {
    flow.reset();
    if (c.paused) pause();
    EXPECT_EQ(hexDump(pollWith(c.first, c.second)), hexDump(c.sent))
        << "paused " << c.paused << ", counts " << c.first << " then " << c.second;
    EXPECT_EQ(flow.pauseSent(), c.pausedAfter)
        << "paused " << c.paused << ", counts " << c.first << " then " << c.second;
  }
}

TEST_F(ReceiveFlowControlTest, ResetClearsThePauseWithoutSending) {
  pause();
  h.port.clearSent();
  flow.reset();
  EXPECT_FALSE(flow.pauseSent());
  EXPECT_EQ(pollWith(47, 47), "");
}

}  // namespace
}  // namespace velna
