/*
 * Checks how one typed name becomes the pair of file names of a backup, the capture and its
 * listing. Under NameRule::Given a name that already ends in the capture extension is the capture
 * itself, and the listing swaps that extension; under NameRule::AsTyped both extensions are added
 * to whatever was typed. The names are Shift-JIS bytes and keep their directory.
 */
#include "base/files/capture_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velna {
namespace {

// 表 in Shift-JIS ends in 0x5C, the byte of "\": never taken for a separator.
constexpr const char* kTable = "\x95\x5C";

struct Case {
  std::string name;
  std::string capture;  // the commands' rule
  std::string listing;
};

// The listing's extension copies the case letter by letter: in "low.vEl" the small v, capital E
// and small l give "low.mOn". An added extension is in capitals.
TEST(CaptureNamesTest, TheCommandsTakeANameEndingInTheCaptureExtensionAsTheCaptureItself) {
  const std::string table = kTable;
  const std::vector<Case> cases = {
      {"low", "low.VEL", "low.MON"},
      {"low.vel", "low.vel", "low.mon"},
      {"LOW.VEL", "LOW.VEL", "LOW.MON"},
      {"Low.Vel", "Low.Vel", "Low.Mon"},
      {"low.vEl", "low.vEl", "low.mOn"},
      {"x.vel.VEL", "x.vel.VEL", "x.vel.MON"},
      {"dir/new.vel", "dir/new.vel", "dir/new.mon"},
      {table, table + ".VEL", table + ".MON"},
      {table + ".vel", table + ".vel", table + ".mon"},
      {"TEL.MON", "TEL.MON.VEL", "TEL.MON.MON"},
      {"lowvel", "lowvel.VEL", "lowvel.MON"},
      {"low.ve", "low.ve.VEL", "low.ve.MON"},
      // Only the extension: the name of a hidden file, not of a capture.
      {".vel", ".vel.VEL", ".vel.MON"},
      {"dir/.VEL", "dir/.VEL.VEL", "dir/.VEL.MON"},
  };
  for (const Case& c : cases) {
    const CaptureNames names = backupFileNames(c.name, NameRule::Given);
    EXPECT_EQ(names.capture, c.capture) << c.name;
    EXPECT_EQ(names.listing, c.listing) << c.name;
  }
}

TEST(CaptureNamesTest, TheMenuAppendsBothExtensionsToTheNameAsTyped) {
  for (const std::string name : {"low", "low.vel", "LOW.VEL", "x.vel.VEL", "\x95\x5C.vel"}) {
    const CaptureNames names = backupFileNames(name, NameRule::AsTyped);
    EXPECT_EQ(names.capture, name + ".VEL") << name;
    EXPECT_EQ(names.listing, name + ".MON") << name;
  }
}

// ".VEL" alone counts as having the extension here, although the Given rule above treats it as a
// bare name and adds another.
TEST(CaptureNamesTest, TheCaptureExtensionInAnyCase) {
  for (const char* path : {"a.VEL", "a.vel", "a.Vel", ".VEL", "dir/.vel", "\x95\x5C.vel"}) {
    EXPECT_TRUE(hasCaptureExtension(path)) << path;
  }
  for (const char* path : {"", "VEL", "a.VE", "a.VELX", "a_VEL", "a.MON"}) {
    EXPECT_FALSE(hasCaptureExtension(path)) << path;
  }
}

}  // namespace
}  // namespace velna
