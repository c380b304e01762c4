// Shift-JIS and UTF-8 at the edge of the W functions.
#include "base/text/wide_text_windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;

TEST(WideTextTest, ShiftJisBecomesUtf16AsTheCodecConvertsIt) {
  EXPECT_EQ(wideFromShiftJis("\x93\x64\x98\x62.VEL"), L"電話.VEL");
  EXPECT_EQ(wideFromShiftJis("\x95\x5C"), L"表");  // the second byte is no backslash
  // These are the Microsoft forms, such as U+FF5E for 81 60 and U+FF0D for 81 7C, not U+301C and
  // U+2212.
  EXPECT_EQ(wideFromShiftJis("\x81\x60\x81\x7C\x81\x61\x81\xCA\x81\x91"), L"～－∥￢￠");
  EXPECT_EQ(wideFromShiftJis("\x87\x40\xFA\x40"), L"①ⅰ");
  // The literal is split because a hex escape takes every hex digit after it, and b is one.
  EXPECT_EQ(wideFromShiftJis("a\x85\x3F" "b"), L"a\xFFFD" L"b");
  EXPECT_EQ(wideFromShiftJis(""), L"");
}

TEST(WideTextTest, Utf16BecomesShiftJisOrNothing) {
  EXPECT_EQ(shiftJisFromWide(L"電話.VEL"), std::optional<std::string>("\x93\x64\x98\x62.VEL"));
  // U+301C and U+2212 are accepted on the way in, though the same bytes turn back into U+FF5E and
  // U+FF0D.
  EXPECT_EQ(shiftJisFromWide(L"〜−"), std::optional<std::string>("\x81\x60\x81\x7C"));
  EXPECT_EQ(shiftJisFromWide(L"é"), std::nullopt);
  EXPECT_EQ(shiftJisFromWide(std::wstring(1, wchar_t{0xD800})), std::nullopt);
}

TEST(WideTextTest, Utf8AndUtf16BothWays) {
  EXPECT_EQ(hexDump(utf8FromWide(L"電話")), hexDump("\xE9\x9B\xBB\xE8\xA9\xB1"));
  // UTF-16 holds U+1F600 as the pair D83D DE00, which must become one four-byte character, not two
  // of three bytes.
  EXPECT_EQ(utf8FromWide(L"a\xD83D" L"\xDE00"), "a\xF0\x9F\x98\x80");
  // A lone surrogate is replaced here, where shiftJisFromWide refuses it.
  EXPECT_EQ(utf8FromWide(std::wstring(1, wchar_t{0xDC00})), "\xEF\xBF\xBD");
  EXPECT_EQ(wideFromUtf8("\xE9\x9B\xBB"), L"電");
  EXPECT_EQ(wideFromUtf8("a\xFF"), L"a\xFFFD");
  EXPECT_EQ(wideFromValidUtf8("\xE9\x9B\xBB"), std::optional<std::wstring>(L"電"));
  // Empty text is valid, so callers must test the optional, not the string's length, to see a
  // refusal.
  EXPECT_EQ(wideFromValidUtf8(""), std::optional<std::wstring>(L""));
  EXPECT_EQ(wideFromValidUtf8("a\xFF"), std::nullopt);
  EXPECT_EQ(wideFromValidUtf8("\xED\xA0\x80"), std::nullopt);  // a surrogate's form
}

}  // namespace
}  // namespace velna
