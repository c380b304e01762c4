/*
 * Feeds character streams to a RecordScanner and compares the records it completes, each turned
 * into one line of text by describe. The scan helpers pass one character at a time, as the scanner
 * keeps its place within a record and its offset in the stream between calls. The table starts
 * each stream with a new scanner, while the later tests keep one scanner and look at its state
 * before, during and after a record.
 */
#include "link/record_scanner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::record;

// "@OFFSET count attribute second type [data] checksum ok|bad"
std::string describe(const ScannedRecord& r) {
  // One string for all fields lets a mismatch in any of them show in a single comparison; "@2 0 00
  // 00 01 [] FF ok" is an item end found after two other characters.
  return "@" + std::to_string(r.offset) + " " + std::to_string(r.header.count) + " " +
         std::string(r.header.attribute) + " " + std::string(r.header.second) + " " +
         std::string(r.header.type) + " [" + r.data +
         "] " + r.checksum + (r.checksumOk ? " ok" : " bad");
}

// The scanner is the caller's, so a record begun in one call can be continued by the next.
std::vector<std::string> scan(RecordScanner& scanner, std::string_view stream) {
  std::vector<std::string> found;
  for (char c : stream) {
    if (auto r = scanner.feed(c)) found.push_back(describe(*r));
  }
  return found;
}

std::vector<std::string> scan(std::string_view stream) {
  RecordScanner scanner;
  return scan(scanner, stream);
}

struct ScanCase {
  const char* what;
  std::string stream;
  std::vector<std::string> records;
};

// GoogleTest finds this by its name and prints the case's label instead of the bytes of the
// struct.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class RecordScannerTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RecordScannerTable, ReportsEveryRecordWithItsOffsetAndSum) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(scan(c.stream), c.records) << c.what << ": " << testing::hexDump(c.stream);
}

// The offset is that of the record's colon. Two characters, an item end of 11 and five more put
// the next colon at 18. A sum is right when all tokens and the checksum add up to a multiple of
// 256: 04 + 45 + 45 + 3C + 6A is 134 in hex, and CC makes it 200. A count of -1 takes part as -1,
// so 01 completes it, and the token ":0" adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Streams, RecordScannerTable,
    ::testing::Values(
        ScanCase{"mode record", record(": 01 00 00 02 00 FD"), {"@0 1 00 00 02 [00] FD ok"}},
        ScanCase{"item end after line ends", "\r\n" + record(": 00 00 00 01 FF"),
                 {"@2 0 00 00 01 [] FF ok"}},
        ScanCase{"marked item end", record(": 00 80 00 01 7F"), {"@0 0 80 00 01 [] 7F ok"}},
        ScanCase{"transfer end", record(": 00 00 00 FF 01"), {"@0 0 00 00 FF [] 01 ok"}},
        ScanCase{"item end ignores its count", record(": 05 00 00 01 FA"),
                 {"@0 5 00 00 01 [] FA ok"}},
        ScanCase{"transfer end ignores its count", record(": 03 00 00 FF FE"),
                 {"@0 3 00 00 FF [] FE ok"}},
        ScanCase{"field record", record(": 04 00 00 00 45 45 3C 6A CC"),
                 {"@0 4 00 00 00 [45453C6A] CC ok"}},
        ScanCase{"field record type 80", record(": 01 00 00 80 41 3E"),
                 {"@0 1 00 00 80 [41] 3E ok"}},
        ScanCase{"negative count: no data", record(": -1 00 00 00 01"),
                 {"@0 -1 00 00 00 [] 01 ok"}},
        ScanCase{"count without digits: no data", record(": G0 00 00 00 00"),
                 {"@0 0 00 00 00 [] 00 ok"}},
        ScanCase{"unknown type takes count data tokens", record(": 01 00 00 03 10 EC"),
                 {"@0 1 00 00 03 [10] EC ok"}},
        ScanCase{"colon inside a record is a token character", record(": 02 00 00 00 :0 00 FE"),
                 {"@0 2 00 00 00 [:000] FE ok"}},
        ScanCase{"wrong sum", record(": 00 00 00 01 FE"), {"@0 0 00 00 01 [] FE bad"}},
        ScanCase{"lower-case hex digits count", record(": 00 00 00 01 ff"),
                 {"@0 0 00 00 01 [] ff ok"}},
        // A lower-case "ff" is no transfer end: its seven data tokens hide
        // what would otherwise look like an item end after the first one.
        ScanCase{"lower-case type ff carries data",
                 record(": 07 00 00 ff 00 :0 00 00 00 1F F0 EB"),
                 {"@0 7 00 00 ff [00:00000001FF0] EB ok"}},
        ScanCase{"anything between records is passed over",
                 "xx" + record(": 00 00 00 01 FF") + "\r\n#!\"" + record(": 00 00 00 FF 01"),
                 {"@2 0 00 00 01 [] FF ok", "@18 0 00 00 FF [] 01 ok"}},
        ScanCase{"a record's data is its own after a longer one",
                 record(": 04 00 00 00 45 45 3C 6A CC") + "\r\n" + record(": 01 00 00 80 41 3E"),
                 {"@0 4 00 00 00 [45453C6A] CC ok", "@21 1 00 00 80 [41] 3E ok"}},
        ScanCase{"no colon, no record", "01FF0000", {}}));

TEST(RecordScanner, CompletesARecordOnlyWithItsLastCharacter) {
  RecordScanner scanner;
  const std::string stream = record(": 00 00 00 01 FF");
  EXPECT_TRUE(scanner.betweenRecords());
  // Stops before the last character. From the colon on the scanner is inside a record, so neither
  // question may answer yes yet.
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    EXPECT_FALSE(scanner.feed(stream[i])) << i;
    EXPECT_FALSE(scanner.betweenRecords()) << i;
  }
  EXPECT_TRUE(scanner.feed(stream.back()));
  EXPECT_TRUE(scanner.betweenRecords());
  // The offset counts every character fed, not only those before the record.
  EXPECT_EQ(scanner.offset(), stream.size());
}

// completes and completed split what feed does in one call: the first only tells that a record is
// finished, the second gives access to it.
TEST(RecordScanner, CompletedHoldsTheRecordTheLastCharacterCompleted) {
  RecordScanner scanner;
  const std::string stream = "\r\n" + record(": 04 00 00 00 45 45 3C 6A CC");
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) EXPECT_FALSE(scanner.completes(stream[i])) << i;
  ASSERT_TRUE(scanner.completes(stream.back()));
  EXPECT_EQ(describe(scanner.completed()), "@2 4 00 00 00 [45453C6A] CC ok");
}

TEST(RecordScanner, ResetStartsAfreshBetweenRecordsAtOffsetZero) {
  RecordScanner scanner;
  // Stops after the type, so the scanner still waits for the checksum when it is reset.
  EXPECT_TRUE(scan(scanner, record(": 00 00 00 01")).empty());
  scanner.reset();
  EXPECT_TRUE(scanner.betweenRecords());
  EXPECT_EQ(scanner.offset(), 0u);
  // Without the reset "FF" would end the item end begun above.
  EXPECT_EQ(scan(scanner, "FF" + record(": 00 00 00 FF 01")),
            (std::vector<std::string>{"@2 0 00 00 FF [] 01 ok"}));
}

// The count promises four data tokens but only three arrive, so the scanner stays inside the
// record.
TEST(RecordScanner, AnUnfinishedRecordIsNotReported) {
  RecordScanner scanner;
  EXPECT_TRUE(scan(scanner, record(": 04 00 00 00 45 45 3C")).empty());
  EXPECT_FALSE(scanner.betweenRecords());
}

}  // namespace
}  // namespace velna
