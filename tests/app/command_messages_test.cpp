// The command mode's closing lines: where a backup that did not complete
// left its files, in every placement, and what a full disk left.
#include "app/command_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velna {
namespace {

const CaptureNames kNames{"TEL.VEL", "TEL.MON"};

class UnfinishedFilesTest : public ::testing::Test {
 protected:
  std::string text(BackupPlacement placement, bool existedBefore) {
    return unfinishedFilesText(placement, kNames, existedBefore, [this](const std::string& path) {
      asked.push_back(path);
      return "/x/" + path + ".part";
    });
  }

  std::vector<std::string> asked;  // the final names whose temporaries were looked up
};

TEST_F(UnfinishedFilesTest, EachPlacementTellsWhereWhatArrivedIs) {
  struct Case {
    BackupPlacement placement;
    bool existedBefore;
    std::string text;
    std::vector<std::string> asked;
  };
  const std::vector<Case> table = {
      {BackupPlacement::None, false, "nothing was written", {}},
      {BackupPlacement::None, true, "the earlier TEL.VEL and TEL.MON are unchanged", {}},
      {BackupPlacement::Final, true, "TEL.VEL and TEL.MON hold what arrived", {}},
      {BackupPlacement::Parts, false, "what arrived is in /x/TEL.VEL.part and /x/TEL.MON.part",
       {"TEL.MON", "TEL.VEL"}},
      {BackupPlacement::Parts, true,
       "what arrived is in /x/TEL.VEL.part and /x/TEL.MON.part, the earlier TEL.VEL and TEL.MON "
       "are unchanged",
       {"TEL.MON", "TEL.VEL"}},
      {BackupPlacement::CaptureOnly, true,
       "TEL.VEL holds what arrived, its listing is in /x/TEL.MON.part (TEL.MON is an older one; "
       "velna-capture list TEL.VEL -o TEL.MON writes it anew)",
       {"TEL.MON"}},
      {BackupPlacement::CaptureOnly, false,
       "TEL.VEL holds what arrived, its listing is in /x/TEL.MON.part (TEL.MON is missing; "
       "velna-capture list TEL.VEL -o TEL.MON writes it anew)",
       {"TEL.MON"}},
  };
  for (const Case& c : table) {
    asked.clear();
    EXPECT_EQ(text(c.placement, c.existedBefore), c.text) << c.text;
    // Looking up a temporary opens what its name leads to: only those the
    // text names are looked up, in no particular order.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, c.asked) << c.text;
  }
}

TEST(DiskFullFilesTest, NamesEveryFileThereWithItsBytes) {
  EXPECT_EQ(diskFullFilesText({{"TEL.VEL.part", 1}, {"TEL.MON.part", 4096}}, true, kNames, 3),
            "the disk took only part of what arrived: TEL.VEL.part 1 byte, TEL.MON.part 4096 bytes "
            "(TEL.VEL and TEL.MON are the earlier ones); the organizer was told 3 items arrived");
  EXPECT_EQ(diskFullFilesText({}, false, kNames, 1),
            "the disk took only part of what arrived: none of the files; the organizer was told 1 "
            "item arrived");
}

}  // namespace
}  // namespace velna
