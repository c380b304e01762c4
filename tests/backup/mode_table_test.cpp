// The one table of the organizer's blocks: each mode found by its code, by
// its name and from itself, and what no row holds.
#include "backup/mode_table.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace velna {
namespace {

// Looks up each row both ways, from the mode to its texts and from the texts back to the mode.
TEST(ModeTableTest, EveryModeByItsCodeAndItsName) {
  struct Case {
    OrganizerMode mode;
    std::string_view code;
    std::string_view name;
  };
  const std::vector<Case> cases = {
      {OrganizerMode::Telephone, "00", "telephone"},
      {OrganizerMode::Memo, "10", "memo"},
      {OrganizerMode::PrivateDictionary, "20", "dictionary"},
      {OrganizerMode::UserCharacters, "30", "usercharacters"},
      {OrganizerMode::Schedule, "40", "schedule"},
      {OrganizerMode::BusinessCards, "50", "cards"},
      {OrganizerMode::Calendar, "80", "calendar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modeCodeOf(c.mode), c.code) << c.name;
    EXPECT_EQ(modeName(c.mode), c.name) << c.code;
    EXPECT_EQ(organizerModeOf(c.code), c.mode) << c.code;
    const ModeRow* row = modeRowNamed(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    // Compares addresses: the code and the name must lead to the very same row, not to two equal
    // ones.
    EXPECT_EQ(row, modeRowOf(c.code)) << c.name;
    // Of these rows, the calendar's alone completes the backup.
    EXPECT_EQ(row->completesBackup, c.mode == OrganizerMode::Calendar) << c.name;
  }
}

TEST(ModeTableTest, OnlyTheExactTextsFindARow) {
  // Near misses for both lookups: part of a code, a code with a digit too many, another letter
  // case, a trailing blank. Callers get a null pointer or nullopt and must check for it.
  for (const std::string_view text : {"", "0", "000", "8", "60", "FF", "Telephone", "telephone ", "mode 00"}) {
    EXPECT_EQ(modeRowOf(text), nullptr) << text;
    EXPECT_EQ(modeRowNamed(text), nullptr) << text;
    EXPECT_EQ(organizerModeOf(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace velna
