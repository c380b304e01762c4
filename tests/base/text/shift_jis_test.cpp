// How Shift-JIS text divides into units: the lead bytes at the edges of
// their two ranges, a lead byte cut off or before a control byte, and which
// units are characters by their form.
#include "base/text/shift_jis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;

TEST(ShiftJisTest, ALeadByteOfEitherRangeTakesTheByteAfterIt) {
  struct Case {
    std::string text;
    std::size_t unit;  // the length of the unit at 0
    bool wellFormed;   // of that unit
  };
  const std::vector<Case> cases = {
      {"A", 1, true},
      {"\x80\x40", 1, false},  // below the first range
      {"\x81\x40", 2, true},   // 　
      {"\x9F\xFC", 2, true},
      {"\xA0\x40", 1, false},  // between the ranges
      {"\xA1\x40", 1, true},   // ｡, half-width
      {"\xDF\x40", 1, true},   // ﾟ, half-width
      {"\xE0\x40", 2, true},
      {"\xFC\x4B", 2, true},
      {"\xFD\x40", 1, false},  // above the second range
      {"\x85\x3F", 2, false},  // a lead byte takes any byte that is no control
      {"\x88\x2C", 2, false},  // a comma too, so that it is never read as one
      {"\x88", 1, false},      // cut off
      {"\x88\x0D", 1, false},  // before a control byte
      {"\x88\x7F", 1, false},  // DEL counts as one
  };
  for (const Case& c : cases) {
    const std::size_t unit = sjis::unitLength(c.text, 0);
    EXPECT_EQ(unit, c.unit) << hexDump(c.text);
    EXPECT_EQ(sjis::wellFormed(std::string_view(c.text).substr(0, unit)), c.wellFormed) << hexDump(c.text);
  }
}

}  // namespace
}  // namespace velna
