/*
 * Checks on real files in a temporary folder that bytes written through a ReplacingFileSystem take
 * the place of an older file at commit() and not before. Each test makes files with create(), and
 * most then append to them and look at the folder's names and contents around commit(), or after
 * the object has gone without one. The rest covers what must leave the older file as it was,
 * namely a failed write and a refused path, and the targets that a rename would spoil: a device
 * and a symbolic link.
 */
#include "base/files/replacing_file_system.h"

#include "base/files/file_system_posix.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temporary_folder_posix.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

class ReplacingFileSystemTest : public TemporaryFolderTest {
 protected:
  ReplacingFileSystemTest() : TemporaryFolderTest("velna-replace") {}
  // The names in the directory, temporaries included.
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename());
    // A directory is listed in no set order; sorting lets the result be compared with a literal
    // list.
    std::sort(found.begin(), found.end());
    return found;
  }
  // Creates, writes and closes `name` through `files`; expects no failure.
  static void write(ReplacingFileSystem& files, const std::string& path, const std::string& bytes) {
    // A failed ASSERT returns from this helper alone, so the calling test still runs on to its own
    // checks.
    Opened<OutputFile> opened = files.create(path);
    ASSERT_FALSE(opened.failure) << path << ": " << opened.failure->reason;
    ASSERT_FALSE(opened.file->append(bytes));
    ASSERT_FALSE(opened.file->close());
  }

};

TEST_F(ReplacingFileSystemTest, TheOlderFileStaysUntilTheCommit) {
  put("T.MON", "older");
  // A mode set by hand, so that the last check shows the new file taking over the older one's
  // permissions.
  fs::permissions(at("T.MON"), fs::perms(0640));
  ReplacingFileSystem files(TextCodec::shiftJis());
  write(files, at("T.MON"), "newer");
  EXPECT_EQ(contentOf(at("T.MON")), "older");
  // T.MON itself and the temporary that holds the new bytes until the commit.
  EXPECT_EQ(names().size(), 2u);
  EXPECT_FALSE(files.commit());
  EXPECT_EQ(contentOf(at("T.MON")), "newer");
  EXPECT_EQ(names(), std::vector<std::string>{"T.MON"});
  EXPECT_EQ(fs::status(at("T.MON")).permissions(), fs::perms(0640));
}

TEST_F(ReplacingFileSystemTest, WhatIsNotCommittedIsRemovedAndTheOlderFileKept) {
  put("T.MON", "older");
  {
    ReplacingFileSystem files(TextCodec::shiftJis());
    write(files, at("T.MON"), "half");
    // Destroyed before `files`, as it is declared later. So one file here was closed and one was
    // not, and neither may leave a temporary behind.
    Opened<OutputFile> unclosed = files.create(at("NEW.MON"));
    ASSERT_FALSE(unclosed.failure);
    ASSERT_FALSE(unclosed.file->append("never closed"));
  }
  EXPECT_EQ(names(), std::vector<std::string>{"T.MON"});
  EXPECT_EQ(contentOf(at("T.MON")), "older");
}

TEST_F(ReplacingFileSystemTest, AFileWhoseWritingFailedIsNeverCommitted) {
  put("T.VEL", "older");
  ReplacingFileSystem files(TextCodec::shiftJis());
  Opened<OutputFile> opened = files.create(at("T.VEL"));
  ASSERT_FALSE(opened.failure);
  {
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lowered = saved;
    // Lowering the soft limit alone lets an unprivileged process raise it again afterwards.
    lowered.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    // 200,000 bytes cannot fit under a limit of 1,000. The result is kept and the limit restored
    // before anything is asserted, since an ASSERT that fails here would leave the test with the
    // low limit still in force for the whole process.
    const std::optional<FileFailure> failure = opened.file->append(std::string(200'000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, FatalError::DiskFull);
  }
  (void)opened.file->close();
  const std::optional<ReplacingFileSystem::CommitFailure> committed = files.commit();
  ASSERT_TRUE(committed);
  // The failure names the path given to create(), not the temporary's.
  EXPECT_EQ(committed->path, at("T.VEL"));
  EXPECT_EQ(contentOf(at("T.VEL")), "older");
  EXPECT_EQ(names(), std::vector<std::string>{"T.VEL"});
}

TEST_F(ReplacingFileSystemTest, RefusedAtCreate) {
  fs::create_directory(dir / "SUB");
  ReplacingFileSystem files(TextCodec::shiftJis());
  // The name with a NUL needs its length of 6 spelled out (T, NUL, a dot, V, E, L); without it the
  // string would stop after the T.
  const struct {
    std::string path;
    FatalError kind;
  } cases[] = {
      {at("SUB"), FatalError::PathFileAccessError},
      {at("NO/T.VEL"), FatalError::PathNotFound},
      {at(std::string("T\0.VEL", 6)), FatalError::BadFileName},
  };
  for (const auto& c : cases) {
    const Opened<OutputFile> opened = files.create(c.path);
    ASSERT_TRUE(opened.failure) << c.path;
    EXPECT_EQ(opened.failure->kind, c.kind) << c.path;
  }
  EXPECT_EQ(files.create(at("SUB")).failure->reason, "is a directory");
  // A refused create() must not leave a temporary either.
  EXPECT_EQ(names(), std::vector<std::string>{"SUB"});
}

TEST_F(ReplacingFileSystemTest, AReadOnlyFileIsRefusedUnlessRootMayWriteIt) {
  put("RO.VEL", "kept");
  fs::permissions(at("RO.VEL"), fs::perms(0444));
  ReplacingFileSystem files(TextCodec::shiftJis());
  const Opened<OutputFile> opened = files.create(at("RO.VEL"));
  // Root may write a file of mode 0444, so the expected outcome is asked of access() instead of
  // being fixed.
  EXPECT_EQ(opened.failure.has_value(), ::access(at("RO.VEL").c_str(), W_OK) != 0);
  if (opened.failure) {
    EXPECT_EQ(opened.failure->kind, FatalError::PermissionDenied);
  }
}

TEST_F(ReplacingFileSystemTest, ADeviceIsWrittenInPlaceAndALinkFollowed) {
  // Never rename over a /dev/null that something else has broken already.
  ASSERT_TRUE(fs::is_character_file("/dev/null"));
  ReplacingFileSystem files(TextCodec::shiftJis());
  write(files, "/dev/null", "gone");
  put("REAL.MON", "older");
  fs::create_symlink(at("REAL.MON"), at("LINK.MON"));
  write(files, at("LINK.MON"), "newer");
  EXPECT_FALSE(files.commit());
  // The rename has to land on the link's target: replacing the link itself would leave REAL.MON
  // with "older".
  EXPECT_TRUE(fs::is_symlink(at("LINK.MON")));
  EXPECT_EQ(contentOf(at("REAL.MON")), "newer");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace velna
