#include <string>
#include <string_view>

#include "backup/record_fixture.h"

namespace velna::testing {
namespace {

using ModeRecordTest = RecordFixture;

const std::string kBlockStart = " \r\n";

struct ModeCase {
  std::string_view record;
  std::string_view code;
  std::string listing;  // after the block-start line
  std::string screen;
  RecordResult result;
  bool userCharMode;
};

TEST_F(ModeRecordTest, EveryRowOfTheModeTable) {
  const ModeCase cases[] = {
      {": 01 00 00 02 00 FD", "00", line(texts::kTelephoneHeading), "", RecordResult::Continue, false},
      {": 01 00 00 02 10 ED", "10", line(texts::kMemoHeading), "", RecordResult::Continue, false},
      {": 01 00 00 02 20 DD", "20", line(texts::kPrivateDictionaryHeading), "", RecordResult::Continue,
       false},
      {": 01 00 00 02 30 CD", "30", line(texts::kUserCharactersHeading), "", RecordResult::Continue,
       true},
      {": 01 00 00 02 40 BD", "40", line(texts::kScheduleHeading), line(texts::kScheduleNote),
       RecordResult::Continue, false},
      {": 01 00 00 02 50 AD", "50", line(texts::kBusinessCardsHeading), "", RecordResult::Continue,
       false},
      {": 01 00 00 02 80 7D", "80", "", line(texts::kCalendarNote), RecordResult::Completed, false},
  };
  for (const ModeCase& c : cases) {
    RecordBench fixture;
    fixture.state.userCharMode = true;
    EXPECT_EQ(fixture.mode(c.record), c.result) << c.record;
    EXPECT_EQ(fixture.listing(), kBlockStart + c.listing) << c.record;
    EXPECT_EQ(fixture.screen(), c.screen) << c.record;
    EXPECT_EQ(fixture.state.userCharMode, c.userCharMode) << c.record;
    EXPECT_EQ(fixture.state.lastModeCode, c.code) << c.record;
    EXPECT_EQ(fixture.capture(), record(c.record)) << c.record;
  }
}

// Only the first data token is the mode code; all of them count in the sum
// and each is followed by a flow-control poll.
TEST_F(ModeRecordTest, FurtherDataTokensAreCountedAndIgnored) {
  EXPECT_EQ(mode(": 03 00 00 02 10 33 44 74"), RecordResult::Continue);
  EXPECT_EQ(listing(), kBlockStart + line(texts::kMemoHeading));
  EXPECT_EQ(state.lastModeCode, "10");
  EXPECT_EQ(port.pollPoints, (std::vector<std::size_t>{11, 11, 13, 13, 15, 15}));
}

TEST_F(ModeRecordTest, TheCalendarEndsTheTransferWithNothingReadAfterIt) {
  send(": 01 00 00 02 80 7D");
  send("\r\n: 00 00 00 FF 01");
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  EXPECT_EQ(capture(), record(": 01 00 00 02 80 7D"));
  EXPECT_EQ(unread(), record("\r\n: 00 00 00 FF 01").size());
  EXPECT_EQ(listing(), kBlockStart);
  EXPECT_EQ(screen(), line(texts::kCalendarNote));
}

struct RangeCase {
  std::string_view record;
  RecordResult result;
};

// Outside the table: 60 to 7F and 90 up are errors; every other code opens
// a block without a heading and the transfer goes on. Either way the block
// start is written and userCharMode is off. The table is matched as text,
// so the lower-case 0a and 7f are codes outside it.
TEST_F(ModeRecordTest, CodesOutsideTheTable) {
  const RangeCase cases[] = {
      {": 01 00 00 02 60 9D", RecordResult::ModeError},
      {": 01 00 00 02 7F 7E", RecordResult::ModeError},
      {": 01 00 00 02 7f 7E", RecordResult::ModeError},
      {": 01 00 00 02 90 6D", RecordResult::ModeError},
      {": 01 00 00 02 FF FE", RecordResult::ModeError},
      {": 01 00 00 02 01 FC", RecordResult::Continue},
      {": 01 00 00 02 0a F3", RecordResult::Continue},
      {": 01 00 00 02 5F 9E", RecordResult::Continue},
      {": 01 00 00 02 8F 6E", RecordResult::Continue},
      {": 01 00 00 02 G0 FD", RecordResult::Continue},
      {": 01 00 00 02 -1 FE", RecordResult::Continue},
  };
  for (const RangeCase& c : cases) {
    RecordBench fixture;
    fixture.state.userCharMode = true;
    EXPECT_EQ(fixture.mode(c.record), c.result) << c.record;
    EXPECT_EQ(fixture.listing(), kBlockStart) << c.record;
    EXPECT_EQ(fixture.screen(), "") << c.record;
    EXPECT_FALSE(fixture.state.userCharMode) << c.record;
  }
}

// A block opened by such a code goes on like any other: its fields and item
// ends follow the block start, and the transfer completes.
TEST_F(ModeRecordTest, ABlockWithoutAHeadingIsReceivedLikeAnyOther) {
  send(": 01 00 00 02 0A F3");
  send(": 03 C0 00 00 41 42 43 77");
  send(": 00 00 00 01 FF");
  send(": 00 00 00 FF 01");
  EXPECT_EQ(receive(), TransferOutcome::Completed);
  EXPECT_EQ(listing(), kBlockStart + line("ABC ") + line(texts::kItemEndLine));
}

TEST_F(ModeRecordTest, ACountOfZeroIsJudgedByTheLastModeCode) {
  ASSERT_EQ(mode(": 01 00 00 02 40 BD"), RecordResult::Continue);
  state.userCharMode = true;
  EXPECT_EQ(mode(": 00 00 00 02 FE"), RecordResult::Continue);
  const std::string schedule = kBlockStart + line(texts::kScheduleHeading);
  EXPECT_EQ(listing(), schedule + schedule);
  EXPECT_EQ(screen(), line(texts::kScheduleNote) + line(texts::kScheduleNote));
  EXPECT_FALSE(state.userCharMode);
  EXPECT_EQ(state.lastModeCode, "40");
}

TEST_F(ModeRecordTest, ACountOfZeroAtProgramStartOpensABlockWithoutAHeading) {
  EXPECT_EQ(mode(": 00 00 00 02 FE"), RecordResult::Continue);
  EXPECT_EQ(listing(), kBlockStart);
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(state.lastModeCode, "");
  EXPECT_TRUE(port.pollPoints.empty());
}

TEST_F(ModeRecordTest, AWrongChecksumLeavesListingAndUserCharModeUntouched) {
  state.userCharMode = true;
  EXPECT_EQ(mode(": 01 00 00 02 10 EE"), RecordResult::ChecksumError);
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(screen(), "");
  EXPECT_TRUE(state.userCharMode);
  EXPECT_EQ(state.lastModeCode, "10");  // taken when the token was read
  EXPECT_EQ(capture(), record(": 01 00 00 02 10 EE"));
}

}  // namespace
}  // namespace velna::testing
