#include "base/text/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velna {
namespace {

struct Case {
  std::string pattern;
  std::vector<std::string> values;
  std::string filled;
};

TEST(MessagesTest, FillPlacesEachValueWhereThePatternNamesIt) {
  const std::vector<Case> table = {
      {"%1 and %2 written", {"T.VEL", "T.MON"}, "T.VEL and T.MON written"},
      {"%2 \x82\xc6 %1", {"A", "B"}, "B \x82\xc6 A"},             // a translation's own order
      {"list %1 -o %2 (%1)", {"T.VEL", "T.MON"}, "list T.VEL -o T.MON (T.VEL)"},
      {"%1% sent", {"40"}, "40% sent"},
      {"100%% of %1", {"9"}, "100% of 9"},
      {"%1 and %3", {"a"}, "a and %3"},                             // no third value
      {"%", {}, "%"},
      {"%x%", {"v"}, "%x%"},
      {"\x83\x5c%1", {"\x83\x5c"}, "\x83\x5c\x83\x5c"},             // ソ: 5C is a trail byte
  };
  for (const Case& c : table) {
    std::vector<std::string_view> views(c.values.begin(), c.values.end());
    std::string filled;
    switch (views.size()) {
      case 0: filled = fill(c.pattern, {}); break;
      case 1: filled = fill(c.pattern, {views[0]}); break;
      default: filled = fill(c.pattern, {views[0], views[1]}); break;
    }
    EXPECT_EQ(filled, c.filled) << c.pattern;
  }
}

// Without the catalogue open (the unit tests never open it) every message
// is its English text, in either encoding, and a counting one follows the count.
TEST(MessagesTest, WithoutTheCatalogueTheEnglishTextIsTheMessage) {
  EXPECT_EQ(tr("no progress line"), "no progress line");
  EXPECT_EQ(trLocal("no progress line"), "no progress line");
  EXPECT_EQ(trn("%1 item", "%1 items", 1), "%1 item");
  EXPECT_EQ(trn("%1 item", "%1 items", 2), "%1 items");
  EXPECT_EQ(trn("%1 item", "%1 items", 0), "%1 items");
  EXPECT_EQ(trLater("show this text"), "show this text");
  // The source's UTF-8 stays UTF-8: only a translation is Shift-JIS.
  EXPECT_EQ(trLocal("the category \xE3\x83\x9E\xE3\x83\xBC\xE3\x82\xAF"), "the category \xE3\x83\x9E\xE3\x83\xBC\xE3\x82\xAF");
  EXPECT_EQ(trnLocal("%1 \xE4\xBB\xB6", "%1 \xE4\xBB\xB6s", 2), "%1 \xE4\xBB\xB6s");
}

}  // namespace
}  // namespace velna
