// A CharacterFeed's held characters: the receive loop over a feed that
// holds them (a stored capture's buffer, read in runs) against the same
// stream arriving one read at a time on a port: the same listing, outcomes,
// screen and characters read, wherever the held runs end.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "backup/record_fixture.h"
#include "support/held_decoding.h"

namespace velna::testing {
namespace {

// What a decoding of a stream ended with once the stream ran out; the loop
// runs again after each outcome, with the same state.
struct Decoded {
  std::vector<TransferOutcome> outcomes;
  std::string listing;
  std::string screen;
  std::size_t taken = 0;
};

Decoded arrivingOnAPort(const std::string& stream) {
  RecordBench bench;
  bench.port.arrive(stream);
  Decoded decoded;
  try {
    for (;;) decoded.outcomes.push_back(bench.receive());
  } catch (const ScriptExhausted&) {
  }
  decoded.listing = bench.listing();
  decoded.screen = bench.screen();
  decoded.taken = bench.taken();
  return decoded;
}

std::string stream(std::initializer_list<std::string_view> records) {
  std::string joined;
  for (std::string_view spaced : records) joined += record(spaced) + "\r\n";
  return joined;
}

TEST(HeldCharactersTest, DecodeAsTheSameStreamArrivingOneReadAtATime) {
  const std::string streams[] = {
      // A telephone item of each field kind, marked; Kanji with a blank
      // pair, a high token 00 and a line end code; symbols E0 and FF.
      stream({": 01 00 00 02 00 FD", ": 0A 00 00 00 45 45 3C 6A 30 21 00 41 00 0A 2A",
              ": 05 80 00 00 B1 DF E0 FF 20 EC", ": 04 C0 00 00 31 32 FE 7E 5D",
              ": 00 80 00 01 7F", ": 00 00 00 FF 01"}),
      // User characters leave out the single-byte text, then a memo block
      // brings it back.
      stream({": 01 00 00 02 30 CD", ": 03 80 00 00 61 62 63 57",
              ": 03 C0 00 00 41 42 43 77", ": 04 00 00 00 45 45 3C 6A CC",
              ": 00 00 00 01 FF", ": 01 00 00 02 10 ED", ": 03 C0 00 00 41 42 43 77"}),
      // Signed and broken tokens, odd and negative counts, the last Kanji
      // row, record characters inside data.
      stream({": 06 00 00 00 -1 41 30 -F 00 0D 8C", ": 02 C0 00 00 3G +F 2C",
              ": 05 00 00 00 45 45 73 21 DD", ": -F C0 00 00 4F", ": 01 00 00 00 FF",
              ": 02 1F 00 00 F0 21 CE", ": 03 C0 00 00 3A 21 22 C0", ": 00 00 00 01 FF"}),
      // A wrong checksum, a field attribute of no kind, an unknown type, the
      // organizer's stop and transfer error between records.
      stream({": 03 C0 00 00 41 42 43 78", ": 01 20 00 00 41 9E", ": 00 00 00 03 FD"}) +
          "!" + stream({": 00 00 00 01 FF"}) + "\"" + stream({": 01 00 00 02 40 BD"}),
      // The stream ends inside a field.
      stream({": 03 C0 00 00 41 42 43 77"}) + record(": 0A 00 00 00 45 45 3C 6A 30"),
  };
  StopRequests stops;
  for (const std::string& s : streams) {
    const Decoded expected = arrivingOnAPort(s);
    ASSERT_FALSE(expected.outcomes.empty() && expected.listing.empty()) << s;
    for (std::size_t chunk = 1; chunk <= s.size(); ++chunk) {
      // A listing that gathers nothing, one whose buffer goes out in the
      // middle of some fields' texts, and one that holds every field.
      for (const std::size_t gather : {std::size_t{0}, std::size_t{24}, std::size_t{4096}}) {
        const HeldDecoding got = decodeHeld(s, chunk, gather, stops);
        const std::string where = s + " chunk " + std::to_string(chunk) + " gather " +
                                  std::to_string(gather);
        EXPECT_FALSE(got.ended) << where;
        EXPECT_EQ(got.outcomes, expected.outcomes) << where;
        EXPECT_EQ(got.listing, expected.listing) << where;
        EXPECT_EQ(got.screen, expected.screen) << where;
        EXPECT_EQ(got.taken, expected.taken) << where;
      }
    }
  }
}

}  // namespace
}  // namespace velna::testing
