/*
 * Drives a ProgramFile over an in-memory file system and checks which bytes reach the storage,
 * when they do, and how failures are reported. A refused creation is returned by create, a failure
 * in append or close is kept for failure(), and finish returns its own. Short texts may be
 * gathered before they are written, so a full disk can show at a later step than the append that
 * brought the bytes.
 */
#include "base/files/program_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::MemoryFileSystem;

class ProgramFileTest : public ::testing::Test {
 protected:
  MemoryFileSystem files;
  // Declared after the storage it is built on: members are destroyed in reverse order, so the
  // storage outlives the file.
  ProgramFile file{files};
};

TEST_F(ProgramFileTest, CloseWritesEverythingOnceAndMayBeRepeated) {
  ASSERT_FALSE(file.create("TEL.MON"));
  file.append("abc");
  file.append("def");
  EXPECT_TRUE(files.file("TEL.MON").open);
  file.close();
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(files.content("TEL.MON"), "abcdef");
  EXPECT_EQ(files.file("TEL.MON").closes, 1);
  EXPECT_FALSE(file.failure());
}

// The first name is the one created, the second the one shown, so the message leaves out ".part".
TEST_F(ProgramFileTest, ARefusedCreationIsReturnedWithTheShownName) {
  files.failCreate("NO/TEL.MON.part", {FatalError::PathNotFound, "no such directory"});
  const std::optional<FileIoFailure> refused = file.create("NO/TEL.MON.part", "NO/TEL.MON");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->failure.kind, FatalError::PathNotFound);
  EXPECT_EQ(refused->location(), "creating NO/TEL.MON: no such directory");
  EXPECT_FALSE(file.isOpen());
}

// Of the four bytes allowed, "abc" takes three and "def" gets only its "d" in. The later append
// and close neither replace that first failure nor close the file again.
TEST_F(ProgramFileTest, AFullDiskIsKeptOnceKeepsWhatFitAndClosesTheFile) {
  files.limitSize("TEL.MON", 4);
  ASSERT_FALSE(file.create("TEL.MON"));
  file.append("abc");
  file.append("def");
  file.append("ghi");  // goes nowhere
  file.close();
  ASSERT_TRUE(file.failure());
  EXPECT_EQ(file.failure()->location(), "writing TEL.MON: no space left on device");
  EXPECT_EQ(file.failure()->failure.kind, FatalError::DiskFull);
  EXPECT_EQ(files.content("TEL.MON"), "abcd");
  EXPECT_EQ(files.file("TEL.MON").closes, 1);
  EXPECT_FALSE(file.isOpen());
}

TEST_F(ProgramFileTest, AFileThatBuffersGetsGatheredBytesInWholeBuffers) {
  files.allowGathering("TEL.VEL", 4);
  ASSERT_FALSE(file.create("TEL.VEL"));
  file.append("ab");
  file.append("c");
  EXPECT_EQ(files.content("TEL.VEL"), "");
  file.append("de");  // fills the buffer, which goes out; "e" is gathered
  EXPECT_EQ(files.content("TEL.VEL"), "abcd");
  // "e" is already gathered, so these make six bytes: "efgh" goes out and "ij" waits.
  file.append("fghij");
  EXPECT_EQ(files.content("TEL.VEL"), "abcdefgh");
  file.append("klmnopqrstu");  // more than a buffer: the rest goes out at once
  EXPECT_EQ(files.content("TEL.VEL"), "abcdefghijklmnopqrstu");
  // A single byte does not fill the buffer, so only the close brings it to the storage.
  file.append("v");
  file.close();
  EXPECT_EQ(files.content("TEL.VEL"), "abcdefghijklmnopqrstuv");
  EXPECT_EQ(files.file("TEL.VEL").closes, 1);
}

TEST_F(ProgramFileTest, ShortTextsInFixedPlacesKeepOnlyTheirBytes) {
  const std::array<char, 4> places{'x', 'y', '?', '?'};
  // With 5, "ab" leaves three places: the two bytes wanted fit, but the whole four-byte array
  // would not. 64 has room for the whole array and 0 allows no gathering; the "?" bytes must not
  // show in any of them.
  for (const std::size_t gather : {std::size_t{0}, std::size_t{5}, std::size_t{64}}) {
    MemoryFileSystem disk;
    disk.allowGathering("TEL.MON", gather);
    ProgramFile gathered{disk};
    ASSERT_FALSE(gathered.create("TEL.MON"));
    gathered.append("ab");
    gathered.append(places, 2);
    gathered.append(places, 1);
    gathered.close();
    EXPECT_EQ(disk.content("TEL.MON"), "abxyx") << "gathering " << gather;
  }
}

// The failure names the step that met it; the first one is kept.
TEST_F(ProgramFileTest, AFullDiskFoundWhenGatheredBytesGoOutIsKeptWithItsStep) {
  const struct {
    const char* name;
    // The step that sends the gathered bytes out and so meets the full disk.
    std::function<void(ProgramFile&)> last;
    std::string location;
  } cases[] = {
      {"write", [](ProgramFile& f) { f.append("defgh"); f.close(); },
       "writing TEL.VEL: no space left on device"},
      {"close", [](ProgramFile& f) { f.close(); }, "closing TEL.VEL: no space left on device"},
      {"finish", [](ProgramFile& f) { EXPECT_EQ(f.finish()->location(),
                                                "writing TEL.VEL: no space left on device"); },
       ""},
  };
  for (const auto& c : cases) {
    MemoryFileSystem disk;
    ProgramFile gathered{disk};
    disk.limitSize("TEL.VEL", 2);
    disk.allowGathering("TEL.VEL", 4);
    ASSERT_FALSE(gathered.create("TEL.VEL"));
    // Three bytes stay below the buffer of four, so the limit of two is not met until the last
    // step runs.
    gathered.append("abc");
    c.last(gathered);
    // finish returns its failure and keeps none.
    EXPECT_EQ(gathered.failure() ? gathered.failure()->location() : "", c.location) << c.name;
    EXPECT_EQ(disk.content("TEL.VEL"), "ab") << c.name;
    EXPECT_EQ(disk.file("TEL.VEL").closes, 1) << c.name;
    EXPECT_FALSE(gathered.isOpen()) << c.name;
  }
}

// The bytes are written before the sync is tried, so the content is whole though finish fails, and
// the file is closed all the same.
TEST_F(ProgramFileTest, FinishNamesTheSyncThatFailed) {
  ASSERT_FALSE(file.create("TEL.VEL"));
  files.failSync("TEL.VEL", {FatalError::DiskFull, "no space left on device"});
  file.append("abc");
  const std::optional<FileIoFailure> failure = file.finish();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->location(), "syncing TEL.VEL: no space left on device");
  EXPECT_EQ(files.content("TEL.VEL"), "abc");
  EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace velna
