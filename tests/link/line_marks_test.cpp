/*
 * Runs raw byte sequences through LineMarkDecoder and checks which characters each stream delivers
 * and which of its reads reports a line error. A decoder carries an unfinished mark from one read
 * to the next, so each table case gets a decoder of its own and hands it its reads in order. The
 * counter tests hold no state: they compare two LineErrorCounts snapshots, and each of the three
 * questions must answer to its own counters only.
 */
#include "link/line_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;

// lineErrors needs one entry for each entry of reads, because the loop indexes both with the same
// number.
struct DecodeCase {
  const char* name;
  std::vector<std::string> reads;  // raw bytes of successive reads
  std::string chars;               // everything delivered
  std::vector<bool> lineErrors;    // per read
};

// Takes ints so that 0x00 and 0xFF can stand in a list; a plain string literal would end at the
// first 00.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// In "FF 00 ends a read" the first read delivers nothing and reports no error. The leading 00 of
// the second completes the mark, so the error belongs to that read, and 5A follows as "Z".
TEST(LineMarkDecoderTest, DecodesMarksAcrossReads) {
  const std::vector<DecodeCase> cases = {
      {"doubled FF", {bytes({0x41, 0xFF, 0xFF, 0x42})}, bytes({0x41, 0xFF, 0x42}), {false}},
      {"break", {bytes({0x41, 0xFF, 0x00, 0x00, 0x42})}, "AB", {true}},
      {"framing error on 41", {bytes({0xFF, 0x00, 0x41, 0x42})}, "B", {true}},
      {"lone FF ends a read", {bytes({0x41, 0xFF}), bytes({0xFF, 0x42})}, bytes({0x41, 0xFF, 0x42}), {false, false}},
      {"FF 00 ends a read", {bytes({0xFF, 0x00}), bytes({0x00, 0x5A})}, "Z", {false, true}},
      {"mark in three reads", {bytes({0xFF}), bytes({0x00}), bytes({0x41})}, "", {false, false, true}},
      {"two FFs in a row", {bytes({0xFF, 0xFF, 0xFF, 0xFF})}, bytes({0xFF, 0xFF}), {false}},
      {"control and high bytes", {bytes({0x11, 0x13, 0x1A, 0x00, 0x80, 0xFE})},
       bytes({0x11, 0x13, 0x1A, 0x00, 0x80, 0xFE}), {false}},
      {"FF before another byte is kept", {bytes({0xFF, 0x41})}, bytes({0xFF, 0x41}), {false}},
      {"empty read", {std::string()}, "", {false}},
  };
  for (const DecodeCase& c : cases) {
    LineMarkDecoder decoder;
    std::string chars;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const DecodedInput input = decoder.decode(c.reads[i]);
      // Only the joined text is compared, since an FF held back at the end of one read may come
      // out with a later one.
      chars += input.chars;
      EXPECT_EQ(input.lineError, c.lineErrors[i]) << c.name << ", read " << i;
    }
    EXPECT_EQ(hexDump(chars), hexDump(c.chars)) << c.name;
  }
}

TEST(LineMarkDecoderTest, PlainStreamAfterAMark) {
  LineMarkDecoder decoder;
  EXPECT_TRUE(decoder.decode(bytes({0xFF, 0x00, 0x00})).lineError);
  const DecodedInput next = decoder.decode("AB");
  EXPECT_FALSE(next.lineError);
  EXPECT_EQ(next.chars, "AB");
}

TEST(LineErrorCountsTest, EachCounterGrowsItsOwnKind) {
  // Nonzero and all different, so a function that looked at a value instead of its growth, or at
  // the wrong field, would show up.
  const LineErrorCounts base{1, 2, 3, 4, 5};
  struct Case {
    const char* counter;
    LineErrorCounts after;
    bool bufferOverrun;
    bool hardwareOverrun;
    bool lineError;
  };
  const Case cases[] = {
      {"none", base, false, false, false},
      {"frame", {2, 2, 3, 4, 5}, false, false, true},
      {"overrun", {1, 3, 3, 4, 5}, false, true, false},
      {"parity", {1, 2, 4, 4, 5}, false, false, true},
      {"brk", {1, 2, 3, 5, 5}, false, false, true},
      {"buf_overrun", {1, 2, 3, 4, 6}, true, false, false},
      {"overrun and frame", {2, 3, 3, 4, 5}, false, true, true},
      {"overrun and buf_overrun", {1, 3, 3, 4, 6}, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bufferOverrunGrew(base, c.after), c.bufferOverrun) << c.counter;
    EXPECT_EQ(hardwareOverrunGrew(base, c.after), c.hardwareOverrun) << c.counter;
    EXPECT_EQ(lineErrorsGrew(base, c.after), c.lineError) << c.counter;
  }
}

}  // namespace
}  // namespace velna
