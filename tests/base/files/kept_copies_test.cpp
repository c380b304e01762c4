/*
 * Checks how a word selects a KeptCopies control and which names keptNamesFor then picks for
 * earlier files. The second part fills an in-memory file system, asks for the names and compares
 * them in the order the files were given. Only names are chosen here; no file is renamed.
 */
#include "base/files/kept_copies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::MemoryFileSystem;

// Each control answers to two words, matched exactly: "Numbered" with a capital, "none" and the
// empty word give no control.
TEST(KeptCopiesTest, TheControlsAreNamedAsGnuNamesThem) {
  const struct {
    const char* word;
    std::optional<KeptCopies> control;
  } cases[] = {
      {"numbered", KeptCopies::Numbered}, {"t", KeptCopies::Numbered},
      {"existing", KeptCopies::Existing}, {"nil", KeptCopies::Existing},
      {"simple", KeptCopies::Simple},     {"never", KeptCopies::Simple},
      {"none", std::nullopt},             {"Numbered", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keptCopiesNamed(c.word), c.control) << c.word;
}

// Where the earlier TEL.VEL and TEL.MON go, by what their directory holds:
// both under one number, one more than the highest of either file's.
TEST(KeptCopiesTest, ThePairIsKeptUnderOneNumberAboveTheHighestOfEither) {
  // In "gaps" the highest number is 12, of the listing, so both files get 13: numbers compare by
  // value, not as text, and gaps stay unfilled. In "no numbers" a leading zero, a sign, a missing
  // tilde, a number too large or another file's name does not count, so Existing falls back to the
  // plain "~" names.
  const struct {
    const char* name;
    std::vector<std::string> there;  // besides TEL.VEL and TEL.MON
    KeptCopies control;
    std::string capture, listing;  // where each is kept
  } cases[] = {
      {"no earlier pair, numbered", {}, KeptCopies::Numbered, "TEL.VEL.~1~", "TEL.MON.~1~"},
      {"no earlier pair, existing", {}, KeptCopies::Existing, "TEL.VEL~", "TEL.MON~"},
      {"simple kept, existing", {"TEL.VEL~", "TEL.MON~"}, KeptCopies::Existing, "TEL.VEL~",
       "TEL.MON~"},
      {"~1~ of the listing only", {"TEL.MON.~1~"}, KeptCopies::Numbered, "TEL.VEL.~2~",
       "TEL.MON.~2~"},
      {"~1~ of the capture only, existing", {"TEL.VEL.~1~"}, KeptCopies::Existing,
       "TEL.VEL.~2~", "TEL.MON.~2~"},
      {"numbered there, simple", {"TEL.VEL.~1~", "TEL.MON.~1~"}, KeptCopies::Simple, "TEL.VEL~",
       "TEL.MON~"},
      {"gaps", {"TEL.VEL.~1~", "TEL.VEL.~3~", "TEL.MON.~2~", "TEL.MON.~12~"},
       KeptCopies::Numbered, "TEL.VEL.~13~", "TEL.MON.~13~"},
      {"no numbers",
       {"TEL.VEL.~x~", "TEL.VEL.~~", "TEL.VEL.~01~", "TEL.VEL.~2~x", "TEL.VEL.~-3~",
        "TEL.MON.~4", "TEL.VEL~5~", "TELX.VEL.~5~", "ATEL.VEL.~6~", "TEL.VEL.~99999999999999999999999~"},
       KeptCopies::Existing, "TEL.VEL~", "TEL.MON~"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("TEL.VEL", "capture");
    files.put("TEL.MON", "listing");
    for (const std::string& name : c.there) files.put(name, "kept");
    const KeptNames kept = keptNamesFor(files, {"TEL.VEL", "TEL.MON"}, c.control);
    ASSERT_FALSE(kept.failure) << c.name;
    EXPECT_EQ(kept.names, (std::vector<std::string>{c.capture, c.listing})) << c.name;
  }
}

// Each file's numbers are looked for in its own directory only.
TEST(KeptCopiesTest, NumbersAreThoseBesideEachFile) {
  // The highest number counted is 2, in d, so both names get 3 although e holds only 1. The 7
  // stands in neither directory and is ignored.
  MemoryFileSystem files;
  files.put("d/TEL.VEL.~2~", "kept");
  files.put("TEL.VEL.~7~", "another name's");
  files.put("e/TEL.MON.~1~", "kept");
  const KeptNames kept = keptNamesFor(files, {"d/TEL.VEL", "e/TEL.MON"}, KeptCopies::Existing);
  ASSERT_FALSE(kept.failure);
  EXPECT_EQ(kept.names, (std::vector<std::string>{"d/TEL.VEL.~3~", "e/TEL.MON.~3~"}));
}

}  // namespace
}  // namespace velna
