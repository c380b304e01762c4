#include "backup/backup_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/files/forwarding_file_system.h"
#include "base/files/replaced_file.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;

constexpr std::string_view kOldListing = "old listing";
constexpr std::string_view kOldCapture = "old capture";
const std::string kNewListing = "new listing";
const std::string kNewCapture = "new capture";
// The first part chooses the headline of the fatal report ("Disk full"), the second is the reason
// shown in its brackets.
const FileFailure kNoSpace{FatalError::DiskFull, "no space left on device"};

// What the four files of the name TEL hold; nullopt for a missing one.
struct Files {
  // The expected values below are brace lists in this order: both final names, then both .part
  // names.
  std::optional<std::string> listing, capture, listingPart, capturePart;
  // Comparing all four at once also catches a file that should not be there.
  bool operator==(const Files&) const = default;
};

// Lets a failed comparison print the contents; a missing file shows as (none), an empty one as "".
std::ostream& operator<<(std::ostream& out, const Files& files) {
  for (const auto* f : {&files.listing, &files.capture, &files.listingPart, &files.capturePart}) {
    out << (f->has_value() ? "\"" + **f + "\"" : std::string("(none)")) << " ";
  }
  return out;
}

// Runs `step` and ends the program with the failure it returns, as the
// transfer does; the exit status, or none when it returned without one.
std::optional<int> endedBy(Harness& h,
                            const std::function<std::optional<BackupFiles::Failure>()>& step) {
  return h.runUntilExit([&] {
    if (std::optional<BackupFiles::Failure> failure = step()) {
      h.end.fatalError(failure->failure.kind, failure->location);
    }
  });
}

class BackupFilesTest : public ::testing::Test {
 protected:
  void earlierBackup() {
    h.files.put("TEL.MON", std::string(kOldListing));
    h.files.put("TEL.VEL", std::string(kOldCapture));
  }
  // Creates the files for TEL and writes the new data into them.
  void write() {
    ASSERT_FALSE(files.create(backupFileNames("TEL", NameRule::AsTyped)));
    files.listing().writeText(kNewListing);
    files.capture().append(kNewCapture);
  }
  [[nodiscard]] std::optional<std::string> held(const std::string& path) const {
    if (!h.files.exists(path)) return std::nullopt;
    return h.files.content(path);
  }
  // What is on the storage: a file's synced bytes.
  [[nodiscard]] std::optional<std::string> stored(const std::string& path) const {
    if (!h.files.exists(path)) return std::nullopt;
    return h.files.file(path).synced;
  }
  [[nodiscard]] Files now() const {
    return {held("TEL.MON"), held("TEL.VEL"), held("TEL.MON.part"), held("TEL.VEL.part")};
  }

  // `files` works on h.files and h.end, so `h` must be declared first: it is then destroyed last.
  Harness h;
  BackupFiles files{h.files, h.end};
};

TEST_F(BackupFilesTest, NothingEarlierIsTouchedWhileTheTransferRuns) {
  earlierBackup();
  write();
  EXPECT_EQ(now(), (Files{std::string(kOldListing), std::string(kOldCapture), kNewListing,
                          kNewCapture}));
}

TEST_F(BackupFilesTest, ACompletedTransferReplacesTheEarlierFilesOnceSynced) {
  earlierBackup();
  write();
  EXPECT_FALSE(files.finish(BackupEnding::Completed));
  EXPECT_EQ(now(), (Files{kNewListing, kNewCapture, std::nullopt, std::nullopt}));
  EXPECT_EQ(stored("TEL.MON"), kNewListing);
  EXPECT_EQ(stored("TEL.VEL"), kNewCapture);
  EXPECT_EQ(h.files.log(), (std::vector<std::string>{
                               "sync TEL.MON.part", "sync TEL.VEL.part",
                               "rename TEL.VEL.part TEL.VEL", "rename TEL.MON.part TEL.MON",
                               "syncdir TEL.VEL"}));
  EXPECT_FALSE(h.files.file("TEL.MON").open);
  EXPECT_FALSE(h.files.file("TEL.VEL").open);
}

// Kept, the earlier pair takes one number, each file renamed just before
// its new one takes the name, in the one directory sync of the renames.
TEST_F(BackupFilesTest, ACompletedTransferKeepsTheEarlierPairUnderOneNumber) {
  earlierBackup();
  h.files.put("TEL.MON.~1~", "first listing");
  files.keepEarlier(KeptCopies::Numbered);
  write();
  EXPECT_FALSE(files.finish(BackupEnding::Completed));
  EXPECT_EQ(now(), (Files{kNewListing, kNewCapture, std::nullopt, std::nullopt}));
  EXPECT_EQ(held("TEL.VEL.~2~"), std::string(kOldCapture));
  EXPECT_EQ(held("TEL.MON.~2~"), std::string(kOldListing));
  EXPECT_EQ(held("TEL.MON.~1~"), "first listing");
  EXPECT_FALSE(h.files.exists("TEL.VEL.~1~"));
  EXPECT_EQ(h.files.log(), (std::vector<std::string>{
                               "sync TEL.MON.part", "sync TEL.VEL.part",
                               "rename TEL.VEL TEL.VEL.~2~", "rename TEL.VEL.part TEL.VEL",
                               "rename TEL.MON TEL.MON.~2~", "rename TEL.MON.part TEL.MON",
                               "syncdir TEL.VEL"}));
}

// A backup that does not complete, or whose files fail at the end, keeps
// the earlier pair under its own names and numbers nothing.
TEST_F(BackupFilesTest, ABackupThatDoesNotCompleteNumbersNothing) {
  for (const bool failedSync : {false, true}) {
    Harness fresh;
    fresh.files.put("TEL.MON", std::string(kOldListing));
    fresh.files.put("TEL.VEL", std::string(kOldCapture));
    fresh.files.put("TEL.VEL.~1~", "first capture");
    if (failedSync) fresh.files.failSync("TEL.VEL.part", kNoSpace);
    BackupFiles backup(fresh.files, fresh.end);
    backup.keepEarlier(KeptCopies::Existing);
    ASSERT_FALSE(backup.create(backupFileNames("TEL", NameRule::AsTyped)));
    backup.listing().writeText(kNewListing);
    backup.capture().append(kNewCapture);
    const std::optional<BackupFiles::Failure> failure =
        backup.finish(failedSync ? BackupEnding::Completed : BackupEnding::Unfinished);
    EXPECT_EQ(failure.has_value(), failedSync);
    EXPECT_EQ(fresh.files.names(),
              (std::vector<std::string>{"TEL.MON", "TEL.MON.part", "TEL.VEL", "TEL.VEL.part",
                                        "TEL.VEL.~1~"}))
        << "failed sync: " << failedSync;
    EXPECT_EQ(fresh.files.content("TEL.VEL"), kOldCapture) << "failed sync: " << failedSync;
  }
}

// When the new capture cannot take its name, the earlier one takes it back.
TEST_F(BackupFilesTest, AKeptCaptureTakesItsNameBackWhenTheNewOneCannot) {
  earlierBackup();
  h.files.failRename("TEL.VEL.part", kNoSpace);
  files.keepEarlier(KeptCopies::Numbered);
  write();
  const std::optional<BackupFiles::Failure> failure = files.finish(BackupEnding::Completed);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->location, "renaming TEL.VEL.part: no space left on device");
  EXPECT_EQ(now(), (Files{std::string(kOldListing), std::string(kOldCapture), kNewListing,
                          kNewCapture}));
  EXPECT_EQ(h.files.names(), (std::vector<std::string>{"TEL.MON", "TEL.MON.part", "TEL.VEL",
                                                       "TEL.VEL.part"}));
}

// How an unfinished transfer leaves the files: an earlier backup is kept and
// the new files stay beside it; without one, the new files take the names.
TEST_F(BackupFilesTest, AnUnfinishedTransferKeepsAnEarlierBackup) {
  for (const bool earlier : {true, false}) {
    Harness fresh;
    if (earlier) {
      fresh.files.put("TEL.MON", std::string(kOldListing));
      fresh.files.put("TEL.VEL", std::string(kOldCapture));
    }
    BackupFiles backup(fresh.files, fresh.end);
    ASSERT_FALSE(backup.create(backupFileNames("TEL", NameRule::AsTyped)));
    backup.listing().writeText(kNewListing);
    backup.capture().append(kNewCapture);
    EXPECT_FALSE(backup.finish(BackupEnding::Unfinished));
    const auto heldIn = [&](const std::string& path) -> std::optional<std::string> {
      if (!fresh.files.exists(path)) return std::nullopt;
      EXPECT_EQ(fresh.files.file(path).synced, fresh.files.content(path)) << path;
      return fresh.files.content(path);
    };
    const Files after{heldIn("TEL.MON"), heldIn("TEL.VEL"), heldIn("TEL.MON.part"),
                      heldIn("TEL.VEL.part")};
    const Files expected =
        earlier ? Files{std::string(kOldListing), std::string(kOldCapture), kNewListing,
                        kNewCapture}
                : Files{kNewListing, kNewCapture, std::nullopt, std::nullopt};
    EXPECT_EQ(after, expected) << "earlier backup: " << earlier;
  }
}

// Each ending of the program before finish finishes the files as an
// unfinished transfer.
TEST_F(BackupFilesTest, TheProgramEndFinishesThemAsUnfinished) {
  earlierBackup();
  write();
  // Nothing is called on `files` here; the ending must reach it through the ProgramEnd it was
  // built with.
  EXPECT_EQ(h.runUntilExit([&] { h.end.endProgram(); }), 0);
  EXPECT_EQ(now(), (Files{std::string(kOldListing), std::string(kOldCapture), kNewListing,
                          kNewCapture}));
  EXPECT_EQ(stored("TEL.VEL.part"), kNewCapture);
}

TEST_F(BackupFilesTest, AFailedSyncAtTheEndIsReportedAndKeepsTheEarlierBackup) {
  earlierBackup();
  h.files.failSync("TEL.VEL.part", kNoSpace);
  write();
  EXPECT_EQ(endedBy(h, [&] { return files.finish(BackupEnding::Completed); }), 0);
  // The step that failed is named: the sync, not a write.
  EXPECT_EQ(h.console.screen(),
            "\r\nDisk full (syncing TEL.VEL.part: no space left on device)\r\n");
  EXPECT_EQ(held("TEL.MON"), std::string(kOldListing));
  EXPECT_EQ(held("TEL.VEL"), std::string(kOldCapture));
  EXPECT_FALSE(h.files.file("TEL.VEL.part").open);
}

TEST_F(BackupFilesTest, ADiskFullWhileWritingKeepsTheEarlierBackup) {
  earlierBackup();
  h.files.limitSize("TEL.VEL.part", 4);
  ASSERT_FALSE(files.create(backupFileNames("TEL", NameRule::AsTyped)));
  files.listing().writeText(kNewListing);
  files.capture().append(kNewCapture);
  // The write's failure is kept; the transfer ends the program with it.
  ASSERT_TRUE(files.capture().failure());
  const FileIoFailure failure = *files.capture().failure();
  EXPECT_EQ(h.runUntilExit([&] { h.end.fatalError(failure.failure.kind, failure.location()); }), 0);
  EXPECT_EQ(h.console.screen(),
            "\r\nDisk full (writing TEL.VEL.part: no space left on device)\r\n");
  EXPECT_EQ(now(), (Files{std::string(kOldListing), std::string(kOldCapture), kNewListing,
                          kNewCapture.substr(0, 4)}));
  EXPECT_EQ(stored("TEL.MON.part"), kNewListing);
}

// A device or a FIFO under a final name is written in place: a rename would
// replace it by a plain file. The other file still replaces an earlier one.
TEST_F(BackupFilesTest, ADeviceOrFifoIsWrittenInPlace) {
  struct Case {
    std::vector<std::string> special;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {{"TEL.MON"},
       {"sync TEL.MON", "sync TEL.VEL.part", "rename TEL.VEL.part TEL.VEL", "syncdir TEL.VEL"}},
      {{"TEL.VEL"},
       {"sync TEL.MON.part", "sync TEL.VEL", "rename TEL.MON.part TEL.MON", "syncdir TEL.VEL"}},
      {{"TEL.MON", "TEL.VEL"}, {"sync TEL.MON", "sync TEL.VEL"}},
  };
  for (const Case& c : cases) {
    Harness fresh;
    fresh.files.put("TEL.MON", std::string(kOldListing));
    fresh.files.put("TEL.VEL", std::string(kOldCapture));
    for (const std::string& path : c.special) fresh.files.putSpecial(path);
    BackupFiles backup(fresh.files, fresh.end);
    ASSERT_FALSE(backup.create(backupFileNames("TEL", NameRule::AsTyped)));
    backup.listing().writeText(kNewListing);
    backup.capture().append(kNewCapture);
    EXPECT_FALSE(backup.finish(BackupEnding::Completed));
    const std::string label = c.special.size() > 1 ? "both" : c.special.front();
    for (const auto& [path, content] : {std::pair{"TEL.MON", kNewListing},
                                        std::pair{"TEL.VEL", kNewCapture}}) {
      EXPECT_EQ(fresh.files.content(path), content) << label << ": " << path;
      EXPECT_EQ(fresh.files.file(path).synced, content) << label << ": " << path;
      EXPECT_FALSE(fresh.files.exists(partialName(path))) << label << ": " << path;
    }
    for (const std::string& path : c.special) {
      EXPECT_TRUE(fresh.files.file(path).special) << label << ": " << path << " was replaced";
    }
    EXPECT_EQ(fresh.files.log(), c.log) << label;
  }
}

// A device or a FIFO holds no earlier backup: an unfinished transfer to one
// gives the listing its final name as when there was no earlier capture.
TEST_F(BackupFilesTest, AnUnfinishedTransferToADeviceKeepsNoPartFiles) {
  h.files.putSpecial("TEL.VEL");
  write();
  EXPECT_FALSE(files.finish(BackupEnding::Unfinished));
  EXPECT_EQ(now(), (Files{kNewListing, kNewCapture, std::nullopt, std::nullopt}));
  EXPECT_TRUE(h.files.file("TEL.VEL").special);
}

// A refusal is reported under the final name before any file is created.
TEST_F(BackupFilesTest, ARefusedNameCreatesNothing) {
  for (const char* refused : {"TEL.MON", "TEL.VEL"}) {
    Harness fresh;
    fresh.files.failCreate(refused, {FatalError::PathFileAccessError, "is a directory"});
    BackupFiles backup(fresh.files, fresh.end);
    EXPECT_EQ(endedBy(fresh,
                      [&] { return backup.create(backupFileNames("TEL", NameRule::AsTyped)); }),
              0)
        << refused;
    EXPECT_EQ(fresh.console.screen(), "\r\nPath/File access error (creating " +
                                          std::string(refused) + ": is a directory)\r\n")
        << refused;
    EXPECT_EQ(fresh.files.names(), std::vector<std::string>{}) << refused;
  }
}

TEST_F(BackupFilesTest, ASecondBackupOfTheNameIsRefusedBeforeItChangesAnything) {
  earlierBackup();
  write();
  EXPECT_TRUE(h.files.held("TEL.MON.part"));
  EXPECT_TRUE(h.files.held("TEL.VEL.part"));

  Harness other;
  BackupFiles second{h.files, other.end};
  const std::optional<int> exit =
      endedBy(other, [&] { return second.create(backupFileNames("TEL", NameRule::AsTyped)); });
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(other.console.screen(),
            "\r\nPath/File access error (creating TEL.MON.part: being written by another velna, "
            "process 4242)\r\n");
  EXPECT_EQ(now(), (Files{std::string(kOldListing), std::string(kOldCapture), kNewListing,
                          kNewCapture}));

  // Once the first has put its files in place, the names are free again.
  EXPECT_FALSE(files.finish(BackupEnding::Completed));
  EXPECT_FALSE(h.files.held("TEL.MON.part"));
  EXPECT_FALSE(h.files.held("TEL.VEL.part"));
  EXPECT_EQ(now(), (Files{kNewListing, kNewCapture, std::nullopt, std::nullopt}));
}

// A start refused at the capture's .part (another writer holds it) leaves
// nothing of its own: no listing's .part to tell of a backup that never ran.
TEST_F(BackupFilesTest, AStartRefusedAtTheCaptureLeavesNothingBehind) {
  ReplacedFile build(h.files, "TEL.VEL");  // another writer of the capture
  ASSERT_FALSE(build.prepare());
  ReplacedFile::Created building = build.create();
  ASSERT_FALSE(building.failure);

  Harness other;
  BackupFiles second{h.files, other.end};
  EXPECT_EQ(
      endedBy(other, [&] { return second.create(backupFileNames("TEL", NameRule::AsTyped)); }),
      0);
  EXPECT_EQ(other.console.screen(),
            "\r\nPath/File access error (creating TEL.VEL.part: being written by another velna, "
            "process 4242)\r\n");
  EXPECT_EQ(h.files.names(), std::vector<std::string>{"TEL.VEL.part"});
  EXPECT_FALSE(h.files.held("TEL.MON.part"));
}

// Another writer that puts its NAME.VEL in place just before this backup
// holds the names (a build finishing): the backup knows there is an earlier
// capture, so an unfinished backup leaves it as it is.
TEST_F(BackupFilesTest, WhetherACaptureIsThereIsDecidedOnceTheNamesAreHeld) {
  class BuildFinishing final : public ForwardingFileSystem {
   public:
    explicit BuildFinishing(testing::MemoryFileSystem& memory) : memory_(memory) {}
    PrivateFile createPrivate(const std::string& path) override {
      if (path == "TEL.VEL.part") memory_.put("TEL.VEL", "the build's capture");
      return memory_.createPrivate(path);
    }

   private:
    FileSystem& inner() override { return memory_; }
    testing::MemoryFileSystem& memory_;
  } racing(h.files);
  BackupFiles backup{racing, h.end};
  ASSERT_FALSE(backup.create(backupFileNames("TEL", NameRule::AsTyped)));
  backup.listing().writeText(kNewListing);
  backup.capture().append(kNewCapture);
  EXPECT_FALSE(backup.finish(BackupEnding::Unfinished));
  EXPECT_EQ(now(), (Files{std::nullopt, "the build's capture", kNewListing, kNewCapture}));
}

TEST(BackupPlacementTest, FinishTellsWhereTheFilesAre) {
  const FileFailure refused{FatalError::PermissionDenied, "permission denied"};
  struct Case {
    const char* name;
    bool earlier;
    BackupEnding ending;
    const char* failingRename;  // nullptr: none
    BackupPlacement placement;
  };
  const Case cases[] = {
      {"completed", true, BackupEnding::Completed, nullptr, BackupPlacement::Final},
      {"unfinished over an earlier backup", true, BackupEnding::Unfinished, nullptr,
       BackupPlacement::Parts},
      {"unfinished, nothing earlier", false, BackupEnding::Unfinished, nullptr,
       BackupPlacement::Final},
      {"the capture's rename fails", true, BackupEnding::Completed, "TEL.VEL.part",
       BackupPlacement::Parts},
      {"the listing's rename fails", true, BackupEnding::Completed, "TEL.MON.part",
       BackupPlacement::CaptureOnly},
  };
  for (const Case& c : cases) {
    Harness h;
    if (c.earlier) {
      h.files.put("TEL.MON", "old listing");
      h.files.put("TEL.VEL", "old capture");
    }
    if (c.failingRename != nullptr) h.files.failRename(c.failingRename, refused);
    BackupPlacement placement = BackupPlacement::Final;
    BackupFiles files{h.files, h.end, &placement};
    EXPECT_EQ(placement, BackupPlacement::None) << c.name;
    ASSERT_FALSE(files.create(backupFileNames("TEL", NameRule::AsTyped))) << c.name;
    (void)endedBy(h, [&] { return files.finish(c.ending); });
    EXPECT_EQ(placement, c.placement) << c.name;
  }
}

}  // namespace
}  // namespace velna
