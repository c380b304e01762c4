// The receive loop: each record type's handling, the scan between records,
// and where a stream that ends leaves it.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "backup/record_fixture.h"
#include "support/chunked_feed.h"

namespace velna::testing {
namespace {

using ReceiveLoopTest = RecordFixture;

struct MarkCase {
  std::string_view record;
  bool marked;
};

TEST_F(ReceiveLoopTest, ItemEndsAreAcknowledgedListedAndShown) {
  const MarkCase cases[] = {
      {": 00 80 00 01 7F", true},
      {": 00 8F 00 01 70", true},
      {": 00 90 00 01 6F", false},
      {": 00 7F 00 01 80", false},
      {": 00 00 00 01 FF", false},
  };
  for (const MarkCase& c : cases) {
    RecordBench fixture;
    fixture.send(c.record);
    fixture.send(": 00 00 00 FF 01");
    EXPECT_EQ(fixture.receive(), TransferOutcome::Completed) << c.record;
    const std::string mark = c.marked ? line(texts::kMarkLine) : "";
    EXPECT_EQ(fixture.listing(), mark + line(texts::kItemEndLine)) << c.record;
    EXPECT_EQ(fixture.sentToOrganizer(), "#\r") << c.record;
    EXPECT_EQ(fixture.screen(), "#") << c.record;
  }
}

TEST_F(ReceiveLoopTest, AnItemEndReadsOnlyItsChecksumWhateverItsCount) {
  send(": 05 00 00 01 FA");
  send(": 00 00 00 FF 01");
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  EXPECT_EQ(sentToOrganizer(), "#\r");
  EXPECT_TRUE(port.pollPoints.empty());
}

// The port is told of a header's eight characters after its ':', and of a
// field's data and checksum after its header (an odd count in a double-byte
// field leaves its last token to the checksum); never of more than the
// record still holds, so that its last character is taken as it arrives.
TEST_F(ReceiveLoopTest, ThePortIsToldOfTheRestOfEachHeaderAndField) {
  send(": 03 C0 00 00 41 42 43 77");
  send(": 03 00 00 00 88 9F D6");
  send(": 00 00 00 01 FF");
  send(": 00 00 00 FF 01");
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  const std::vector<std::pair<std::size_t, int>> hints = {
      {1, 8}, {9, 8}, {18, 8}, {26, 6}, {33, 8}, {44, 8}};
  EXPECT_EQ(port.hints, hints);
}

TEST_F(ReceiveLoopTest, AnItemEndWithAWrongChecksumIsNeitherAcknowledgedNorListed) {
  send(": 00 80 00 01 7E");
  EXPECT_EQ(receive(), TransferOutcome::ChecksumError);
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(sentToOrganizer(), "");
  EXPECT_EQ(screen(), "");
}

TEST_F(ReceiveLoopTest, BothFieldTypesSelectAFieldRecord) {
  send(": 01 C0 00 80 41 7E");
  send(": 01 C0 00 00 42 FD");
  send(": 00 00 00 FF 01");
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  EXPECT_EQ(listing(), "A \r\nB \r\n");
}

TEST_F(ReceiveLoopTest, AnUnknownTypeEndsRightAfterTheTypeToken) {
  for (std::string_view type : {"03", "ff", " F", "F ", "\"!", "1F"}) {
    RecordBench fixture;
    const std::string head = ":000000" + std::string(type);
    fixture.port.arrive(head + "FD:00000000");
    EXPECT_EQ(fixture.receive(), TransferOutcome::RecordTypeError) << type;
    EXPECT_EQ(fixture.capture(), head) << type;
  }
}

TEST_F(ReceiveLoopTest, CharactersBetweenRecordsAreSkippedAndCaptured) {
  const std::string between = "\r\n\x1A\xFFx ";
  port.arrive(between + record(": 01 C0 00 00 41 FE") + between + record(": 00 00 00 FF 01"));
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  EXPECT_EQ(listing(), "A \r\n");
  EXPECT_EQ(capture(),
            between + record(": 01 C0 00 00 41 FE") + between + record(": 00 00 00 FF 01"));
}

TEST_F(ReceiveLoopTest, AStreamThatStopsMidRecordLeavesTheListingAsFarAsItGot) {
  send(": 03 C0 00 00 41 42");
  EXPECT_THROW((void)receive(), ScriptExhausted);
  EXPECT_EQ(listing(), "AB");
  EXPECT_EQ(capture(), record(": 03 C0 00 00 41 42"));
}

// A stream held by a feed that ends, as a stored capture does: the loop ends
// without an outcome where a live backup would wait, and tells whether that
// was inside a record; what came before is listed.
TEST(ReceiveLoopFeedTest, AFeedThatEndsEndsTheLoopWithoutAnOutcome) {
  struct Case {
    std::string stream;
    bool insideRecord;
    std::string listing;
    std::size_t taken;  // what the loop read of the stream
  };
  const std::string field = record(": 03 C0 00 00 41 42");
  const std::string itemEnd = record(": 00 00 00 01 FF") + "\r\n";
  const Case cases[] = {
      {"", false, "", 0},
      {itemEnd, false, line(texts::kItemEndLine), itemEnd.size()},
      {record(": 00 00"), true, "", 5},
      {field, true, "AB", field.size()},
      {field + "4", true, "AB", field.size()},  // half a token is not read
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{64}}) {
      StopRequests stops;
      MemoryFileSystem files;
      ListingFile listing{files};
      ASSERT_FALSE(listing.create("T.MON"));
      BackupState state;
      ChunkedFeed feed(c.stream, chunk);
      RecordReader reader(feed);
      SilentReplier replier;
      ReceiveContext context{reader, replier, listing, state, stops};
      const ReceiveEnd ended = receiveRecords(context);
      listing.close();
      const std::string where = hexDump(c.stream) + " in chunks of " + std::to_string(chunk);
      EXPECT_EQ(ended.kind, ReceiveEnd::Kind::FeedEnded) << where;
      EXPECT_EQ(ended.insideRecord, c.insideRecord) << where;
      EXPECT_EQ(files.content("T.MON"), c.listing) << where;
      EXPECT_EQ(feed.taken(), c.taken) << where;
    }
  }
}

// A stored capture's decoding returns a listing that failed as its end, with
// the step, the file and the failure, right after the event that met it; a
// pending stop ends the loop at its first check point.
TEST(ReceiveLoopFeedTest, AListingFailureOrAStopIsReturnedAsTheEnd) {
  const std::string stream = record(": 01 00 00 02 00 FD") + record(": 03 C0 00 00 41 42 43 77") +
                             record(": 00 00 00 01 FF") + record(": 00 00 00 FF 01");
  struct Case {
    std::string_view name;
    std::size_t room;  // bytes the listing may take
    bool stop;
    ReceiveEnd::Kind kind;
    // What the loop read of the stream, a character at a time and held: a
    // field held whole is read whole before it is told.
    std::size_t takenOneByOne;
    std::size_t takenHeld;
  };
  const std::size_t block = 3 + line(texts::kTelephoneHeading).size();
  const Case cases[] = {
      {"the block's heading", 5, false, ReceiveEnd::Kind::Failed, 13, 13},
      {"the field's third character", block + 2, false, ReceiveEnd::Kind::Failed, 13 + 15,
       13 + 17},
      {"the item's end", block + 6 + 3, false, ReceiveEnd::Kind::Failed, 13 + 17 + 11,
       13 + 17 + 11},
      {"a stop", 1000, true, ReceiveEnd::Kind::Stopped, 0, 0},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{64}}) {
      const std::string where = std::string(c.name) + " in chunks of " + std::to_string(chunk);
      StopRequests stops;
      if (c.stop) stops.request(StopRequest::Terminate);
      MemoryFileSystem files;
      files.limitSize("T.MON", c.room);
      ListingFile listing{files};
      ASSERT_FALSE(listing.create("T.MON"));
      BackupState state;
      ChunkedFeed feed(stream, chunk);
      RecordReader reader(feed);
      SilentReplier replier;
      ReceiveContext context{reader, replier, listing, state, stops};
      const ReceiveEnd ended = receiveRecords(context);
      EXPECT_EQ(ended.kind, c.kind) << where;
      EXPECT_EQ(feed.taken(), chunk == 1 ? c.takenOneByOne : c.takenHeld) << where;
      if (c.kind != ReceiveEnd::Kind::Failed) continue;
      ASSERT_TRUE(ended.failure) << where;
      const FileIoFailure* failure = std::get_if<FileIoFailure>(&*ended.failure);
      ASSERT_NE(failure, nullptr) << where;
      EXPECT_EQ(failure->failure.kind, FatalError::DiskFull) << where;
      EXPECT_EQ(failure->location(), "writing T.MON: no space left on device") << where;
      EXPECT_EQ(files.content("T.MON").size(), c.room) << where;
    }
  }
}

}  // namespace
}  // namespace velna::testing
