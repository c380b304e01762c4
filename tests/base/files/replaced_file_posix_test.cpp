#include "base/files/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/files/file_system_posix.h"
#include "base/files/kept_copies.h"
#include "support/fakes.h"

#include "support/temporary_folder_posix.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

// Writes a file as another program would.
void plant(const fs::path& path, const char* content) { std::ofstream(path) << content; }

// Works on real files, because links, devices, FIFOs and inodes are what is tested. The
// subdirectory x lets a link and its target lie in different directories.
class ReplacedFileTest : public TemporaryFolderTest {
 protected:
  ReplacedFileTest() : TemporaryFolderTest("velna-replaced") {}
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function; without this check the
    // next line would go on without a usable directory.
    if (HasFatalFailure()) return;
    fs::create_directory(dir / "x");
  }
  // Every name under the directory, temporaries included, as "x/T.VEL".
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> found;
    // The iterator lists links to directories but does not enter them by default, so a link to x
    // does not show the contents of x twice.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      found.push_back(entry.path().lexically_relative(dir).string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  // Prepares and creates `file`, writes `bytes` and closes it; expects no
  // failure.
  static void write(ReplacedFile& file, const std::string& bytes) {
    // prepare() has to come before create(), and its refusal is the first thing that can go wrong,
    // so the message names the path.
    const std::optional<FileFailure> refusal = file.prepare();
    ASSERT_FALSE(refusal) << file.path() << ": " << refusal->reason;
    ReplacedFile::Created created = file.create();
    ASSERT_FALSE(created.failure) << file.path() << ": " << created.failure->reason;
    ASSERT_FALSE(created.file->append(bytes));
    ASSERT_FALSE(created.file->close());
  }
  [[nodiscard]] static ino_t inodeOf(const std::string& path) {
    struct stat status {};
    // 0 stands for no file here, which lets a test compare inodes before and after even when there
    // was nothing before.
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
  }

  PosixFileSystem files{TextCodec::shiftJis()};
};

// A link is followed: the file it leads to is replaced beside itself (a new
// file renamed over it), and the link stays as it was.
TEST_F(ReplacedFileTest, ALinkIsFollowedAndItsTargetReplacedBesideIt) {
  // In the chain the second link says "T.VEL" but lies in x, and a relative link is read from its
  // own directory. So T.VEL leads to x/L.VEL and on to x/T.VEL, not round to the first link.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it says
    bool targetExists;
  } cases[] = {
      {"absolute link", {{"T.VEL", "@x/T.VEL"}}, true},
      {"relative link", {{"T.VEL", "x/T.VEL"}}, true},
      {"chain of links", {{"T.VEL", "x/L.VEL"}, {"x/L.VEL", "T.VEL"}}, true},
      {"link to no file yet", {{"T.VEL", "x/T.VEL"}}, false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty directory, as create_symlink throws if a link of the case
    // before is still there.
    fs::remove_all(dir);
    fs::create_directories(dir / "x");
    if (c.targetExists) put("x/T.VEL", "older");
    const ino_t older = inodeOf(at("x/T.VEL"));
    for (const auto& [name, says] : c.links) {
      // A leading @ marks an absolute link: "@x/T.VEL" becomes the full path of x/T.VEL in the
      // test's directory. Without it the text goes into the link as it is.
      fs::create_symlink(says.starts_with('@') ? at(says.substr(1)) : says, at(name));
    }
    ReplacedFile file(files, at("T.VEL"));
    write(file, "newer");
    EXPECT_EQ(file.finalName(), at("x/T.VEL")) << c.name;
    // The temporary lies beside the target and not beside the link, since a rename works only
    // within one file system and the link may lead to another.
    EXPECT_EQ(file.written(), at("x/T.VEL.part")) << c.name;
    EXPECT_EQ(file.existed(), c.targetExists) << c.name;
    EXPECT_EQ(contentOf(at("x/T.VEL.part")), "newer") << c.name;
    EXPECT_EQ(ReplacedFile::putInPlace({&file}, ReplacedFile::Writing::Complete), std::nullopt)
        << c.name;
    EXPECT_EQ(contentOf(at("x/T.VEL")), "newer") << c.name;
    // The older file still exists while the temporary is written, so the two cannot share an inode
    // number. With no older file the value is 0, which differs from that of the new file.
    EXPECT_NE(inodeOf(at("x/T.VEL")), older) << c.name << ": renamed over, not written in place";
    for (const auto& [name, says] : c.links) {
      EXPECT_TRUE(fs::is_symlink(at(name))) << c.name << ": " << name;
    }
    std::vector<std::string> expected = {"T.VEL", "x", "x/T.VEL"};
    if (c.links.size() > 1) expected.push_back("x/L.VEL");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected) << c.name << ": no temporary left";
  }
}

// Renaming over a device or a FIFO would put a regular file in its place, so these are opened and
// written directly and putInPlace() has nothing to rename.
TEST_F(ReplacedFileTest, ADeviceOrAFifoIsWrittenInPlace) {
  ASSERT_TRUE(fs::is_character_file("/dev/null"));
  fs::create_symlink("/dev/null", at("NULL.MON"));
  ASSERT_EQ(::mkfifo(at("F.MON").c_str(), 0600), 0);
  // The reader comes first: opening a FIFO for writing blocks, or fails when non-blocking, until
  // someone reads. O_NONBLOCK lets this open return without a writer.
  const int reader = ::open(at("F.MON").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const std::string& path : {std::string("/dev/null"), at("NULL.MON"), at("F.MON")}) {
    ReplacedFile file(files, path);
    write(file, "in place");
    EXPECT_TRUE(file.inPlace()) << path;
    // For the link NULL.MON this is the link's own name, not /dev/null: what is written in place
    // is reported under the path given.
    EXPECT_EQ(file.written(), path) << path;
    EXPECT_EQ(ReplacedFile::putInPlace({&file}, ReplacedFile::Writing::Complete), std::nullopt)
        << path;
  }
  char got[16] = {};
  // Eight is the length of "in place". The bytes outlast the writer's close because the reader has
  // kept the FIFO open.
  EXPECT_EQ(::read(reader, got, sizeof got), 8);
  EXPECT_EQ(std::string(got, 8), "in place");
  ::close(reader);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(at("NULL.MON")));
  EXPECT_TRUE(fs::is_fifo(at("F.MON")));
  EXPECT_EQ(names(), (std::vector<std::string>{"F.MON", "NULL.MON", "x"}));
}

TEST_F(ReplacedFileTest, ADirectoryALinkThatLeadsRoundOrAnUnnamableTargetIsRefused) {
  fs::create_symlink("x", at("LINK.VEL"));
  // A link to itself, the shortest loop.
  fs::create_symlink("ROUND.VEL", at("ROUND.VEL"));
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {at("x"), "is a directory"},
      {at("LINK.VEL"), "is a directory"},
      {at("ROUND.VEL"), "symbolic links that lead round or too far"},
  };
  for (const auto& c : cases) {
    ReplacedFile file(files, c.path);
    // These refusals come from prepare(), before a temporary has been created.
    const std::optional<FileFailure> refusal = file.prepare();
    ASSERT_TRUE(refusal) << c.path;
    EXPECT_EQ(refusal->reason, c.reason) << c.path;
  }
  // Names are Shift-JIS inside: a target that has no such form cannot be
  // named, and is never replaced under some other name.
  fs::create_symlink("x/\xF0\x9F\x98\x80.VEL", at("EMOJI.VEL"));  // U+1F600
  // Under this codec names are UTF-8 outside and Shift-JIS inside, so the link's target has to be
  // converted, and U+1F600 has nothing to be converted to.
  PosixFileSystem utf8Files{TextCodec::utf8()};
  ReplacedFile emoji(utf8Files, at("EMOJI.VEL"));
  const std::optional<FileFailure> refusal = emoji.prepare();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->reason, "a link to a name that has no Shift-JIS form");
  // Just the links and x are left: a refusal neither creates a file nor changes a link.
  EXPECT_EQ(names(), (std::vector<std::string>{"EMOJI.VEL", "LINK.VEL", "ROUND.VEL", "x"}));
}

// The temporary is held until the rename: a second writer of the same file
// is refused under the temporary's name and changes nothing; a temporary
// left by a run that ended is replaced.
TEST_F(ReplacedFileTest, TheTemporaryIsHeldAgainstASecondWriterAndALeftoverReplaced) {
  put("x/T.VEL", "older");
  put("x/T.VEL.part", "left by a run that ended");
  // The first writer comes through the link and the second by the direct path. Both arrive at
  // x/T.VEL.part, so the hold guards the target whatever name was given.
  fs::create_symlink("x/T.VEL", at("T.VEL"));
  ReplacedFile first(files, at("T.VEL"));
  write(first, "first");

  ReplacedFile second(files, at("x/T.VEL"));
  // prepare() still succeeds for the second writer; the hold is met only in create().
  ASSERT_FALSE(second.prepare());
  const ReplacedFile::Created refused = second.create();
  ASSERT_TRUE(refused.failure);
  // Both writers live in this test, so the process named as the holder is the test's own.
  EXPECT_EQ(refused.failure->reason,
            "being written by another velna, process " + std::to_string(::getpid()));
  EXPECT_EQ(refused.failedName, at("x/T.VEL.part"));
  EXPECT_EQ(contentOf(at("x/T.VEL.part")), "first");

  EXPECT_EQ(ReplacedFile::putInPlace({&first}, ReplacedFile::Writing::Complete), std::nullopt);
  EXPECT_EQ(contentOf(at("x/T.VEL")), "first");
  // The first object is still alive here, so it is putInPlace() and not the destructor that has
  // given up the hold on the temporary's name.
  ReplacedFile third(files, at("x/T.VEL"));
  write(third, "third");
  EXPECT_EQ(ReplacedFile::putInPlace({&third}, ReplacedFile::Writing::Complete), std::nullopt);
  EXPECT_EQ(contentOf(at("x/T.VEL")), "third");
}

TEST_F(ReplacedFileTest, WhatIsNeitherPutInPlaceNorKeptIsRemoved) {
  put("KEPT.VEL", "older");
  put("GONE.VEL", "older");
  {
    ReplacedFile kept(files, at("KEPT.VEL"));
    write(kept, "kept");
    // keep() saves the temporary from removal but does not place it, so KEPT.VEL keeps its older
    // content beside KEPT.VEL.part.
    kept.keep();
    ReplacedFile gone(files, at("GONE.VEL"));
    write(gone, "gone");
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"GONE.VEL", "KEPT.VEL", "KEPT.VEL.part", "x"}));
  EXPECT_EQ(contentOf(at("KEPT.VEL.part")), "kept");
  EXPECT_EQ(contentOf(at("KEPT.VEL")), "older");
  EXPECT_EQ(contentOf(at("GONE.VEL")), "older");
}

// The earlier file kept beside the new one: its number found among the
// directory's names, and a link planted under the kept name is replaced
// itself, never followed to the file it leads to.
TEST_F(ReplacedFileTest, TheEarlierFileIsKeptWithoutFollowingALinkUnderItsName) {
  put("T.VEL", "older");
  put("T.VEL.~3~", "oldest");
  put("x/victim", "victim's");
  const KeptNames kept = keptNamesFor(files, {at("T.VEL")}, KeptCopies::Existing);
  ASSERT_FALSE(kept.failure) << kept.failure->reason;
  ASSERT_EQ(kept.names, (std::vector<std::string>{at("T.VEL.~4~")}));
  // Planted once the name is chosen, as another program could.
  ASSERT_EQ(::symlink(at("x/victim").c_str(), at("T.VEL.~4~").c_str()), 0);
  ReplacedFile file(files, at("T.VEL"));
  file.keepEarlierAs(kept.names.front());
  write(file, "new");
  EXPECT_EQ(ReplacedFile::putInPlace({&file}, ReplacedFile::Writing::Complete), std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"T.VEL", "T.VEL.~3~", "T.VEL.~4~", "x", "x/victim"}));
  EXPECT_EQ(contentOf(at("T.VEL")), "new");
  EXPECT_EQ(contentOf(at("T.VEL.~4~")), "older");
  EXPECT_FALSE(fs::is_symlink(at("T.VEL.~4~")));
  EXPECT_EQ(contentOf(at("x/victim")), "victim's");
}

// What stands under the name when the temporary is taken is the only file
// that may be replaced: a name that leads elsewhere at the rename is not
// replaced, and whatever it leads to now stays as it is.
TEST_F(ReplacedFileTest, ANameThatLeadsElsewhereAtTheRenameIsNotReplaced) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> before;  // at prepare
    std::function<void(const fs::path&)> meanwhile;  // while written
    bool replaced;
  } cases[] = {
      {"a file put where there was none", [](const fs::path&) {},
       [](const fs::path& d) { plant(d / "T.VEL", "another program's"); }, false},
      {"the file replaced by another",
       [](const fs::path& d) { plant(d / "T.VEL", "older"); },
       [](const fs::path& d) {
         plant(d / "O.VEL", "another program's");
         fs::rename(d / "O.VEL", d / "T.VEL");
       },
       false},
      {"a link of the user's own turned to another file",
       [](const fs::path& d) {
         plant(d / "x/T.VEL", "older");
         plant(d / "x/K.VEL", "kept");
         fs::create_symlink(d / "x/T.VEL", d / "T.VEL");
       },
       [](const fs::path& d) {
         fs::remove(d / "T.VEL");
         fs::create_symlink(d / "x/K.VEL", d / "T.VEL");
         fs::remove(d / "x/T.VEL");
         plant(d / "x/T.VEL", "another program's");
       },
       false},
      {"the file removed: nothing is lost", [](const fs::path& d) { plant(d / "T.VEL", "older"); },
       [](const fs::path& d) { fs::remove(d / "T.VEL"); }, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir / "x");
    c.before(dir);
    std::string finalName;
    std::optional<std::string> before;
    {
      ReplacedFile file(files, at("T.VEL"));
      write(file, "new");
      finalName = file.finalName();
      c.meanwhile(dir);
      before = fs::exists(finalName) ? std::optional(contentOf(finalName)) : std::nullopt;
      const std::optional<ReplacedFile::PlacingFailure> failure =
          ReplacedFile::putInPlace({&file}, ReplacedFile::Writing::Complete);
      EXPECT_EQ(failure.has_value(), !c.replaced) << c.name;
      if (failure) {
        EXPECT_EQ(failure->location, "replacing " + at("T.VEL") +
                                         ": changed by another program while it was written; "
                                         "not replaced")
            << c.name;
      }
    }
    EXPECT_EQ(contentOf(finalName), c.replaced ? std::string("new") : *before) << c.name;
    EXPECT_FALSE(fs::exists(finalName + ".part")) << c.name;
    if (fs::exists(dir / "x/K.VEL")) {
      EXPECT_EQ(contentOf(at("x/K.VEL")), "kept") << c.name;
    }
  }
}

// The new file keeps the mode of a file of the user's own that it replaces,
// never its set-user-ID, set-group-ID or sticky bits; another user's file
// gives it nothing: it has the mode a new file gets.
TEST_F(ReplacedFileTest, OnlyTheUsersOwnFileGivesItsModeAndNeverItsSetIdBits) {
  const mode_t umask = ::umask(022);
  const struct {
    const char* name;
    mode_t mode;
    bool another;  // owned by another user
    mode_t expected;
  } cases[] = {
    {"the user's own, read-only for others", 0640, false, 0640},
    {"the user's own, set-ID and sticky", 07755, false, 0755},
    {"another user's, everyone's and set-ID", 06777, true, 0644},
  };
  for (const auto& c : cases) {
    if (c.another && ::geteuid() != 0) {
      ADD_FAILURE() << c.name << ": planting another user's file needs root (the qemu guest's test of "
                    "shared directories plants it as another user)";
      continue;
    }
    fs::remove_all(dir);
    fs::create_directories(dir / "x");
    put("S.VEL", "planted");
    ASSERT_EQ(::chmod(at("S.VEL").c_str(), c.mode), 0) << c.name;
    if (c.another) {
      ASSERT_EQ(::chown(at("S.VEL").c_str(), 4242, 4242), 0) << c.name;
    }
    ReplacedFile file(files, at("S.VEL"));
    write(file, "new");
    ASSERT_FALSE(ReplacedFile::putInPlace({&file}, ReplacedFile::Writing::Complete)) << c.name;
    struct stat status {};
    ASSERT_EQ(::stat(at("S.VEL").c_str(), &status), 0) << c.name;
    EXPECT_EQ(status.st_mode & 07777, c.expected) << c.name;
    EXPECT_EQ(status.st_uid, ::geteuid()) << c.name;
    EXPECT_EQ(contentOf(at("S.VEL")), "new") << c.name;
  }
  ::umask(umask);
}

// The steps on the storage, in order: each temporary synced at its close,
// the renames in the order given, then each directory synced once, named
// by the first file given in it (one written in place included).
TEST(ReplacedFileStepsTest, RenamedInTheOrderGivenThenEachDirectorySyncedOnce) {
  testing::MemoryFileSystem memory;
  // A special file is written in place: it adds no sync and no rename to the log, only a directory
  // sync.
  memory.putSpecial("B.DEV");
  ReplacedFile a(memory, "x/A");
  ReplacedFile device(memory, "B.DEV");
  ReplacedFile c(memory, "C");
  ReplacedFile d(memory, "x/D");
  // Created in another order than they are placed below, so the log tells the order of the closes
  // (D, C, A) from that of the renames (A, C, D).
  for (ReplacedFile* file : {&d, &c, &device, &a}) {
    ASSERT_FALSE(file->prepare()) << file->path();
    ReplacedFile::Created created = file->create();
    ASSERT_FALSE(created.failure) << file->path();
    ASSERT_FALSE(created.file->append("bytes"));
    ASSERT_FALSE(created.file->close());
  }
  EXPECT_EQ(ReplacedFile::putInPlace({&a, &device, &c, &d}, ReplacedFile::Writing::Complete),
            std::nullopt);
  // Four files lie in two directories. x is synced under x/A, the first given there, and not again
  // for x/D; the top directory is synced under B.DEV, which comes before C in the list.
  EXPECT_EQ(memory.log(),
            (std::vector<std::string>{"sync x/D.part", "sync C.part", "sync x/A.part",
                                      "rename x/A.part x/A", "rename C.part C",
                                      "rename x/D.part x/D", "syncdir x/A", "syncdir B.DEV"}));
  EXPECT_TRUE(memory.file("B.DEV").special);
}

// With Writing::Complete nothing is renamed while one file is not written
// to its end; AsFarAsItGot puts it in place as written.
TEST(ReplacedFileStepsTest, AFileNotWrittenToItsEndIsPutInPlaceOnlyAsFarAsItGot) {
  testing::MemoryFileSystem memory;
  memory.put("A", "older");
  memory.put("B", "older");
  // The limit is on the temporary, where the bytes go: of the three in "new" two fit, which leaves
  // "ne".
  memory.limitSize("B.part", 2);
  ReplacedFile a(memory, "A");
  ReplacedFile b(memory, "B");
  // Keeps the outputs open past the loop, so that one can be written to its end and the other fail
  // halfway.
  std::vector<std::unique_ptr<OutputFile>> opened;
  for (ReplacedFile* file : {&a, &b}) {
    ASSERT_FALSE(file->prepare());
    ReplacedFile::Created created = file->create();
    ASSERT_FALSE(created.failure);
    opened.push_back(std::move(created.file));
  }
  EXPECT_FALSE(opened[0]->append("new"));
  EXPECT_FALSE(opened[0]->close());
  EXPECT_TRUE(opened[1]->append("new"));
  (void)opened[1]->close();
  EXPECT_TRUE(a.complete());
  EXPECT_FALSE(b.complete());

  // The incomplete file comes last in the list, yet A must stay "older": the whole list is checked
  // before the first rename.
  const std::optional<ReplacedFile::PlacingFailure> refused =
      ReplacedFile::putInPlace({&a, &b}, ReplacedFile::Writing::Complete);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->file, &b);
  EXPECT_EQ(refused->location, "replacing B: not written to its end");
  EXPECT_EQ(memory.content("A"), "older");
  EXPECT_EQ(memory.content("B"), "older");

  // The refused call has left both temporaries where they were, so the same objects can be placed
  // by a second call.
  EXPECT_EQ(ReplacedFile::putInPlace({&a, &b}, ReplacedFile::Writing::AsFarAsItGot),
            std::nullopt);
  EXPECT_EQ(memory.content("A"), "new");
  EXPECT_EQ(memory.content("B"), "ne");
}

}  // namespace
}  // namespace velna
