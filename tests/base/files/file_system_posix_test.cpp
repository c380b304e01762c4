/*
 * Runs the POSIX file system against the real kernel: each fixture test works in a temporary
 * folder and provokes failures with devices, permissions and resource limits. Writing is followed
 * from create through buffered appends to sync, close and rename, and the result is read back from
 * disk. A failure is reported once, by the call that meets it, and a later close then reports
 * nothing. The private-file tests add a hold that outlives the file's descriptor and keeps the
 * name taken until it is released.
 */
#include "base/files/file_system_posix.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/temporary_folder_posix.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

// Lowers a resource's soft limit for the lifetime of the guard.
class SoftLimit {
 public:
  // The limit belongs to the whole process, so a guard should cover only the calls that are meant
  // to fail.
  SoftLimit(int resource, rlim_t value) : resource_(resource) {
    ::getrlimit(resource_, &saved_);
    // Starting from the saved pair keeps the hard limit as it was; lowering that too could not be
    // undone without privileges.
    rlimit lowered = saved_;
    lowered.rlim_cur = value;
    ::setrlimit(resource_, &lowered);
  }
  ~SoftLimit() { ::setrlimit(resource_, &saved_); }
  // A copy would restore the limit a second time, possibly in the middle of another guard's life.
  SoftLimit(const SoftLimit&) = delete;
  SoftLimit& operator=(const SoftLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
};

// The tests share the temporary folder, its path helpers and one file system; the helpers below
// turn an open into a failure kind or a usable file.
class PosixFileSystemTest : public TemporaryFolderTest {
 protected:
  PosixFileSystemTest() : TemporaryFolderTest("velna-fs") {}
  // The failure kind of creating `path`; fails the test when it succeeds.
  FatalError createFailure(const std::string& path) {
    Opened<OutputFile> opened = files.create(path);
    EXPECT_EQ(opened.file, nullptr) << path;
    EXPECT_TRUE(opened.failure.has_value()) << path;
    // Returning early avoids reading an empty optional. No caller expects this kind, so its own
    // comparison fails as well.
    if (!opened.failure) return FatalError::DeviceIoError;
    EXPECT_FALSE(opened.failure->reason.empty());
    return opened.failure->kind;
  }
  // On failure the pointer returned is null, and the expectation here does not stop the caller;
  // callers assert on the pointer before using it.
  std::unique_ptr<OutputFile> create(const std::string& path) {
    Opened<OutputFile> opened = files.create(path);
    EXPECT_FALSE(opened.failure.has_value())
        << path << ": " << (opened.failure ? opened.failure->reason : "");
    return std::move(opened.file);
  }
  // Everything an input file gives, read `chunk` bytes at a time.
  static std::string readAll(InputFile& file, std::size_t chunk) {
    std::string all;
    std::string buffer(chunk, '\0');
    for (;;) {
      const InputFile::ReadResult result = file.read(buffer.data(), buffer.size());
      EXPECT_FALSE(result.failure.has_value());
      // A count of 0 is the end of the file. Stopping on a failure too keeps a broken read from
      // looping forever.
      if (result.count == 0 || result.failure) return all;
      // A read may give fewer bytes than asked for, so only the counted part of the buffer is
      // taken.
      all.append(buffer, 0, result.count);
    }
  }

  PosixFileSystem files{TextCodec::shiftJis()};
};

TEST(FileFailureForTest, MapsEveryNamedErrno) {
  using Op = FileOperation;
  // The operation matters as well as the errno: ENOENT is a missing path when creating but a
  // missing file when opening for reading.
  const struct {
    int error;
    Op operation;
    FatalError kind;
  } cases[] = {
      {ENOENT, Op::Create, FatalError::PathNotFound},
      {ENOTDIR, Op::Create, FatalError::PathNotFound},
      {ENOENT, Op::OpenForReading, FatalError::FileNotFound},
      {ENOTDIR, Op::OpenForReading, FatalError::PathNotFound},
      {EACCES, Op::Create, FatalError::PermissionDenied},
      {EPERM, Op::Create, FatalError::PermissionDenied},
      {EROFS, Op::Create, FatalError::PermissionDenied},
      {EACCES, Op::OpenForReading, FatalError::PermissionDenied},
      {EISDIR, Op::Create, FatalError::PathFileAccessError},
      {ETXTBSY, Op::Create, FatalError::PathFileAccessError},
      {ENAMETOOLONG, Op::Create, FatalError::BadFileName},
      {EINVAL, Op::Create, FatalError::BadFileName},
      {EILSEQ, Op::Create, FatalError::BadFileName},
      {EMFILE, Op::Create, FatalError::TooManyFiles},
      {ENFILE, Op::OpenForReading, FatalError::TooManyFiles},
      {ENOSPC, Op::Write, FatalError::DiskFull},
      {EDQUOT, Op::Write, FatalError::DiskFull},
      {EFBIG, Op::Write, FatalError::DiskFull},
      {ENOSPC, Op::Close, FatalError::DiskFull},
      {EDQUOT, Op::Close, FatalError::DiskFull},
      {EFBIG, Op::Close, FatalError::DiskFull},
      {EIO, Op::Write, FatalError::DeviceIoError},
      {ENOSPC, Op::Sync, FatalError::DiskFull},
      {EIO, Op::Sync, FatalError::DeviceIoError},
      {ENOENT, Op::Rename, FatalError::PathNotFound},
      {EACCES, Op::Rename, FatalError::PermissionDenied},
  };
  for (const auto& c : cases) {
    const FileFailure failure = fileFailureFor(c.error, c.operation);
    EXPECT_EQ(failure.kind, c.kind) << "errno " << c.error;
    EXPECT_FALSE(failure.reason.empty()) << "errno " << c.error;
  }
  // The reason's exact wording is fixed here because it is shown to the user as part of a message.
  EXPECT_EQ(fileFailureFor(ENOSPC, FileOperation::Write).reason, "no space left on device");
  EXPECT_EQ(fileFailureFor(ENOENT, FileOperation::Create).reason, "no such file or directory");
}

TEST_F(PosixFileSystemTest, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(createFailure(at("NO/TEL.VEL")), FatalError::PathNotFound);
  // A failed create must not make the missing directory on its way.
  EXPECT_FALSE(fs::exists(dir / "NO"));
}

TEST_F(PosixFileSystemTest, AFileUsedAsDirectoryIsPathNotFound) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the next line uses it.
  std::ofstream(at("PLAIN")) << "plain file";
  EXPECT_EQ(createFailure(at("PLAIN/TEL.VEL")), FatalError::PathNotFound);
}

TEST_F(PosixFileSystemTest, AReadOnlyDirectoryIsPermissionDenied) {
  if (::geteuid() == 0) {
    // Root passes every permission check; sysfs refuses new files even so.
    struct statfs info {};
    if (::statfs("/sys", &info) != 0 || info.f_type != 0x62656572 /* SYSFS_MAGIC */) {
      GTEST_SKIP() << "running as root and /sys is not a sysfs";
    }
    EXPECT_EQ(createFailure("/sys/velna-test.VEL"), FatalError::PermissionDenied);
    return;
  }
  fs::create_directory(dir / "RO");
  // Search permission stays, so the path can be followed and it is the missing write permission
  // that refuses the new file.
  fs::permissions(dir / "RO", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(createFailure(at("RO/TEL.VEL")), FatalError::PermissionDenied);
}

TEST_F(PosixFileSystemTest, ADirectoryNameIsPathFileAccessError) {
  fs::create_directory(dir / "TEL.VEL");
  EXPECT_EQ(createFailure(at("TEL.VEL")), FatalError::PathFileAccessError);
}

TEST_F(PosixFileSystemTest, AnOverlongOrNulNameIsBadFileName) {
  // 304 characters is more than the 255 bytes Linux file systems commonly allow for one name.
  EXPECT_EQ(createFailure(at(std::string(300, 'A') + ".VEL")), FatalError::BadFileName);
  // The explicit length of 9 keeps the NUL inside the string. Passed on as a C string, the name
  // would end there and create TEL, which the next check rules out.
  EXPECT_EQ(createFailure(at(std::string("TEL\0X.VEL", 9))), FatalError::BadFileName);
  EXPECT_FALSE(fs::exists(dir / "TEL"));
}

TEST_F(PosixFileSystemTest, NoFreeDescriptorIsTooManyFiles) {
  // open returns the lowest free descriptor, so every number below the probe is in use.
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  ::close(probe);
  // The same calls once with descriptors to spare: a sanitizer's first type
  // check of a call needs a descriptor of its own.
  EXPECT_EQ(createFailure(at("NO/TEL.VEL")), FatalError::PathNotFound);
  // Descriptors must stay below this limit. If the probe was 5, then 0 to 4 are taken and a limit
  // of 5 leaves none to give out.
  SoftLimit limit(RLIMIT_NOFILE, static_cast<rlim_t>(probe));
  EXPECT_EQ(createFailure(at("TEL.VEL")), FatalError::TooManyFiles);
}

TEST_F(PosixFileSystemTest, AFullDeviceIsDiskFullAtClose) {
  // Writes to /dev/full fail with ENOSPC, which stands for a full disk without filling one.
  fs::create_symlink("/dev/full", dir / "TEL.VEL");
  std::unique_ptr<OutputFile> file = create(at("TEL.VEL"));
  ASSERT_NE(file, nullptr);
  // These few bytes only reach the buffer, so the append succeeds and the close is the first to
  // hear of the full device.
  EXPECT_FALSE(file->append(": 00 00 00 FF 01").has_value());
  const std::optional<FileFailure> failure = file->close();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, FatalError::DiskFull);
  EXPECT_EQ(failure->reason, "no space left on device");
}

TEST_F(PosixFileSystemTest, AFileSizeLimitIsDiskFullKeepingWhatWasWritten) {
  constexpr std::size_t kLimit = 4096;
  std::string first(1000, '\0');
  // A pattern that is not constant shows bytes that are lost or moved; the cast keeps the low
  // eight bits.
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7);
  const std::string second(70000, 'B');
  // Declared outside the block so that the checks run after the limit has been lifted.
  std::optional<FileFailure> failure;
  {
    // Beyond this limit a write fails with EFBIG only while SIGXFSZ is ignored or handled; by
    // default that signal ends the process. The file is declared after the guard and so is
    // released before the limit is restored.
    SoftLimit limit(RLIMIT_FSIZE, kLimit);
    std::unique_ptr<OutputFile> file = create(at("TEL.VEL"));
    ASSERT_NE(file, nullptr);
    ASSERT_FALSE(file->append(first).has_value());
    failure = file->append(second);
    // Already reported: the close only releases the file.
    EXPECT_FALSE(file->close().has_value());
  }
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, FatalError::DiskFull);
  // The file ends exactly at the limit: 1000 bytes of the first run and 3096 of the second.
  EXPECT_EQ(contentOf(at("TEL.VEL")), (first + second).substr(0, kLimit));
}

TEST_F(PosixFileSystemTest, WritesAreBufferedAndCompleteAfterClose) {
  std::unique_ptr<OutputFile> file = create(at("TEL.VEL"));
  ASSERT_NE(file, nullptr);
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    const char c = static_cast<char>(i % 256);  // CR, LF, 1A and 00 included
    expected.push_back(c);
    // The view points at a local of this turn, so append has to take the byte over before it
    // returns.
    ASSERT_FALSE(file->append(std::string_view(&c, 1)).has_value());
    // After ten bytes the file must still be empty on disk, which shows that they are being
    // gathered.
    if (i == 9) {
      EXPECT_EQ(fs::file_size(dir / "TEL.VEL"), 0u) << "written per character";
    }
  }
  EXPECT_FALSE(file->close().has_value());
  EXPECT_EQ(contentOf(at("TEL.VEL")), expected);
}

// Runs of a buffer's size or more, with nothing buffered before them or with
// something, reach the file whole and in order among small writes.
TEST_F(PosixFileSystemTest, LongRunsAndShortWritesKeepTheirOrder) {
  std::unique_ptr<OutputFile> file = create(at("TEL.MON"));
  ASSERT_NE(file, nullptr);
  // The sizes below are built from the real buffer size, so the test keeps meeting the edges if
  // that size changes.
  const std::size_t buffer = file->gatherSize();
  ASSERT_GT(buffer, 0u);
  std::string expected;
  int run = 0;
  // In turn: a full buffer's worth with nothing waiting, a short write, a long run behind those
  // three waiting bytes, another full run, and a last single byte.
  for (const std::size_t size : {buffer, std::size_t{3}, 2 * buffer + 1, buffer, std::size_t{1}}) {
    std::string bytes(size, '\0');
    // Adding the run's number makes runs of equal size differ, so two that changed places would be
    // noticed.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + run);
    ++run;
    ASSERT_FALSE(file->append(bytes).has_value()) << size;
    expected += bytes;
  }
  EXPECT_FALSE(file->close().has_value());
  EXPECT_EQ(contentOf(at("TEL.MON")), expected);
}

// A file long enough to be written back on the way (every few MiB) is whole
// after its sync; where the device refuses write-back (/dev/null, not a
// regular file) that passes unreported and the writes go on.
TEST_F(PosixFileSystemTest, AFileWrittenBackOnTheWayIsWholeAndARefusalPassesUnreported) {
  constexpr std::size_t kBytes = 9 * 1024 * 1024 + 5;
  std::string bytes(kBytes, '\0');
  // i * 7 alone repeats every 256 bytes, so a block written at the wrong place could look right;
  // the slowly growing second term breaks that repetition.
  for (std::size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099);
  fs::create_symlink("/dev/null", dir / "NULL.MON");
  for (const char* name : {"TEL.MON", "NULL.MON"}) {
    std::unique_ptr<OutputFile> file = create(at(name));
    ASSERT_NE(file, nullptr) << name;
    // The size is no multiple of 1000: the last step has 189 bytes, and substr shortens the view
    // to them.
    for (std::size_t done = 0; done < kBytes; done += 1000) {
      ASSERT_FALSE(file->append(std::string_view(bytes).substr(done, 1000)).has_value()) << name;
    }
    EXPECT_FALSE(file->sync().has_value()) << name;
    EXPECT_FALSE(file->close().has_value()) << name;
  }
  // Only the regular file can be compared, as /dev/null keeps nothing.
  EXPECT_EQ(contentOf(at("TEL.MON")), bytes);
}

TEST_F(PosixFileSystemTest, ALongRunOnAFullDeviceIsDiskFullAtOnce) {
  fs::create_symlink("/dev/full", dir / "TEL.MON");
  std::unique_ptr<OutputFile> file = create(at("TEL.MON"));
  ASSERT_NE(file, nullptr);
  // A run as long as the buffer is written at once instead of being gathered, so the append itself
  // fails, unlike the short one that failed at close.
  const std::optional<FileFailure> failure = file->append(std::string(file->gatherSize(), 'A'));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, FatalError::DiskFull);
  // The append has already reported the failure, so the close does not repeat it.
  EXPECT_FALSE(file->close().has_value());
}

TEST_F(PosixFileSystemTest, CreateEmptiesAnExistingFileWithTheUsualMode) {
  std::ofstream(at("TEL.MON")) << "earlier listing";
  // The mask is process-wide and is put back right after the create. A file asked for with 0666
  // gets 0644 under 022, whatever mask the test was started with.
  const mode_t saved = ::umask(022);
  std::unique_ptr<OutputFile> file = create(at("NEW.MON"));
  ::umask(saved);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->close().has_value());
  EXPECT_EQ(fs::status(dir / "NEW.MON").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  std::unique_ptr<OutputFile> again = create(at("TEL.MON"));
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->append("AB").has_value());
  EXPECT_FALSE(again->close().has_value());
  // The new content is shorter than the old, so a file that was not emptied would still show the
  // tail of the earlier listing.
  EXPECT_EQ(contentOf(at("TEL.MON")), "AB");
}

TEST_F(PosixFileSystemTest, ReadingGivesEveryByteInAnyChunkSize) {
  std::string content(150000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13);
  std::ofstream(at("TEL.VEL"), std::ios::binary) << content;
  // The chunks run from a single byte to more than the whole file; 65536 goes into 150000 twice
  // and leaves a partial last read.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{1000}, std::size_t{65536}, std::size_t{200000}}) {
    Opened<InputFile> opened = files.openForReading(at("TEL.VEL"));
    ASSERT_NE(opened.file, nullptr);
    EXPECT_EQ(readAll(*opened.file, chunk), content) << "chunk " << chunk;
  }
}

TEST_F(PosixFileSystemTest, OpeningForReadingFailsWithItsKind) {
  fs::create_directory(dir / "DIR.VEL");
  // The errno alone does not settle these: open gives ENOENT for a missing file and for a missing
  // directory, and by itself accepts a directory for reading. Each must still come out with its
  // own kind.
  const struct {
    std::string path;
    FatalError kind;
  } cases[] = {
      {at("MISSING.VEL"), FatalError::FileNotFound},
      {at("NO/TEL.VEL"), FatalError::PathNotFound},  // a directory that does not exist
      {at("DIR.VEL"), FatalError::PathFileAccessError},
      {at(std::string(300, 'A')), FatalError::BadFileName},
  };
  for (const auto& c : cases) {
    Opened<InputFile> opened = files.openForReading(c.path);
    EXPECT_EQ(opened.file, nullptr) << c.path;
    ASSERT_TRUE(opened.failure.has_value()) << c.path;
    EXPECT_EQ(opened.failure->kind, c.kind) << c.path;
  }
}

// The probe finds what create would meet on an existing file, and changes
// nothing; a missing file or directory is for create to report.
TEST_F(PosixFileSystemTest, AProbeForWritingChangesNothing) {
  std::ofstream(at("OLD.VEL")) << "earlier";
  fs::create_directory(dir / "DIR.VEL");
  // A refusal other than a missing file or directory counts as existing, so the overlong name has
  // exists set together with its failure.
  const struct {
    std::string path;
    bool exists;
    std::optional<FatalError> refusal;
  } cases[] = {
      {at("OLD.VEL"), true, std::nullopt},
      {at("NEW.VEL"), false, std::nullopt},
      {at("NO/TEL.VEL"), false, std::nullopt},
      {at("DIR.VEL"), true, FatalError::PathFileAccessError},
      {at(std::string(300, 'A')), true, FatalError::BadFileName},
  };
  for (const auto& c : cases) {
    const FileSystem::Probe probe = files.probeForWriting(c.path);
    EXPECT_EQ(probe.exists, c.exists) << c.path;
    // Failure and expectation are compared as optionals, so an unexpected refusal and a missing
    // one both show.
    EXPECT_EQ(probe.failure ? std::optional(probe.failure->kind) : std::nullopt, c.refusal)
        << c.path;
  }
  // Opening for the probe must neither empty the old file nor, as the next line checks, create the
  // new one.
  EXPECT_EQ(contentOf(at("OLD.VEL")), "earlier");
  EXPECT_FALSE(fs::exists(dir / "NEW.VEL"));
}

TEST_F(PosixFileSystemTest, ASyncedFileRenamedOverAnOlderOneReplacesIt) {
  std::ofstream(at("TEL.VEL")) << "earlier";
  std::unique_ptr<OutputFile> file = create(at("TEL.VEL.part"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->append("new"), std::nullopt);
  EXPECT_EQ(file->sync(), std::nullopt);
  // Read while the file is still open: sync has to empty the buffer, without waiting for close.
  EXPECT_EQ(contentOf(at("TEL.VEL.part")), "new");  // written out by the sync
  EXPECT_EQ(file->close(), std::nullopt);
  // The order is sync, close, rename, then sync of the directory, so the final name never stands
  // for content that is only partly written.
  EXPECT_EQ(files.rename(at("TEL.VEL.part"), at("TEL.VEL")), std::nullopt);
  EXPECT_EQ(contentOf(at("TEL.VEL")), "new");
  EXPECT_FALSE(fs::exists(dir / "TEL.VEL.part"));
  EXPECT_EQ(files.syncDirectoryOf(at("TEL.VEL")), std::nullopt);
  // A name without a slash has no directory part to open.
  EXPECT_EQ(files.syncDirectoryOf("TEL.VEL"), std::nullopt);  // the current directory
  const std::optional<FileFailure> missing = files.rename(at("GONE"), at("TEL.VEL"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->kind, FatalError::PathNotFound);
  // A failed rename leaves the target as it was.
  EXPECT_EQ(contentOf(at("TEL.VEL")), "new");
  const std::optional<FileFailure> noDirectory = files.syncDirectoryOf(at("NO/TEL.VEL"));
  ASSERT_TRUE(noDirectory.has_value());
  EXPECT_EQ(noDirectory->kind, FatalError::PathNotFound);
}

TEST_F(PosixFileSystemTest, AShiftJisNameBecomesAUtf8Name) {
  // Names arrive in Shift-JIS; this codec has them converted to UTF-8 on disk, so the file is
  // looked up below by its UTF-8 bytes.
  PosixFileSystem utf8Files{TextCodec::utf8()};
  Opened<OutputFile> opened = utf8Files.create(at("\x93\x64\x98\x62.MON"));  // 電話.MON
  ASSERT_NE(opened.file, nullptr);
  EXPECT_FALSE(opened.file->append("X").has_value());
  EXPECT_FALSE(opened.file->close().has_value());
  EXPECT_EQ(contentOf(at("\xE9\x9B\xBB\xE8\xA9\xB1.MON")), "X");
  // Reading converts the name the same way, so the Shift-JIS spelling finds the file again.
  EXPECT_NE(utf8Files.openForReading(at("\x93\x64\x98\x62.MON")).file, nullptr);
}

// --- Private files: a name in the way is never written through ---

enum class InTheWay { Nothing, Symlink, HardLink, Fifo, Leftover, DanglingLink };

struct InTheWayCase {
  const char* name;
  // What stands at the private name before the file is created.
  InTheWay what;
};

// GoogleTest finds this by its name and prints the case's name instead of its raw bytes.
void PrintTo(const InTheWayCase& c, std::ostream* os) { *os << c.name; }

// The base is already a test fixture, so only the parameter interface is added.
class PrivateFileTest : public PosixFileSystemTest,
                        public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(PrivateFileTest, IsAFreshRegularFileAndTheVictimStaysUntouched) {
  const std::string part = at("T.VEL.part");
  const std::string victim = at("victim");
  {
    std::ofstream(victim, std::ios::binary) << "the victim's data";
  }
  switch (GetParam().what) {
    case InTheWay::Nothing: break;
    case InTheWay::Symlink: fs::create_symlink(victim, part); break;
    // Creating through this link would make its target, so the test checks at the end that the
    // target is still absent.
    case InTheWay::DanglingLink: fs::create_symlink(at("nowhere"), part); break;
    // Both names share one file here, so emptying the private name in place would destroy the
    // victim's data.
    case InTheWay::HardLink: fs::create_hard_link(victim, part); break;
    // Opening a FIFO for writing normally blocks until someone reads it, so following this name
    // could hang the run.
    case InTheWay::Fifo: ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); break;
    case InTheWay::Leftover: std::ofstream(part, std::ios::binary) << "an earlier run's"; break;
  }

  PrivateFile created = files.createPrivate(part);
  ASSERT_FALSE(created.failure.has_value()) << created.failure->reason;
  ASSERT_NE(created.hold, nullptr);
  ASSERT_FALSE(created.file->append("new").has_value());
  ASSERT_FALSE(created.file->close().has_value());

  struct stat status {};
  // lstat looks at the name itself; stat would follow a link and report a regular file behind it.
  ASSERT_EQ(::lstat(part.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  // A count of 1 shows the file no longer shares its content with the victim's name.
  EXPECT_EQ(status.st_nlink, 1u);
  EXPECT_EQ(contentOf(part), "new");
  EXPECT_EQ(contentOf(victim), "the victim's data");
  EXPECT_FALSE(fs::exists(at("nowhere")));
}

INSTANTIATE_TEST_SUITE_P(
    PosixFileSystem, PrivateFileTest,
    ::testing::Values(InTheWayCase{"Nothing", InTheWay::Nothing},
                      InTheWayCase{"Symlink", InTheWay::Symlink},
                      InTheWayCase{"DanglingLink", InTheWay::DanglingLink},
                      InTheWayCase{"HardLink", InTheWay::HardLink},
                      InTheWayCase{"Fifo", InTheWay::Fifo},
                      InTheWayCase{"Leftover", InTheWay::Leftover}),
    [](const ::testing::TestParamInfo<InTheWayCase>& info) { return info.param.name; });

TEST_F(PosixFileSystemTest, APrivateNameHeldByALiveRunIsRefusedWithItsProcess) {
  const std::string part = at("T.VEL.part");
  PrivateFile first = files.createPrivate(part);
  ASSERT_FALSE(first.failure.has_value());
  ASSERT_FALSE(first.file->append("first").has_value());
  // The file's own descriptor closes; the hold keeps the name to the first.
  ASSERT_FALSE(first.file->close().has_value());

  // Both attempts come from this one process, so the hold must also refuse its own process, and
  // the reason names this process's number.
  PrivateFile second = files.createPrivate(part);
  ASSERT_TRUE(second.failure.has_value());
  EXPECT_EQ(second.failure->kind, FatalError::PathFileAccessError);
  EXPECT_EQ(second.failure->reason,
            "being written by another velna, process " + std::to_string(::getpid()));
  // The refused attempt must not have emptied the file that the first one wrote.
  EXPECT_EQ(contentOf(part), "first");

  // Releasing the hold frees the name; what was written then counts as a leftover, and the third
  // attempt starts with an empty file.
  first.hold.reset();
  PrivateFile third = files.createPrivate(part);
  EXPECT_FALSE(third.failure.has_value());
  EXPECT_EQ(contentOf(part), "");
}

TEST_F(PosixFileSystemTest, ADirectoryAtAPrivateNameIsRefused) {
  const std::string part = at("T.VEL.part");
  fs::create_directory(part);
  PrivateFile created = files.createPrivate(part);
  ASSERT_TRUE(created.failure.has_value());
  EXPECT_EQ(created.failure->kind, FatalError::PathFileAccessError);
  EXPECT_EQ(created.failure->reason, "is a directory");
  // The directory is neither removed nor replaced to make room.
  EXPECT_TRUE(fs::is_directory(part));
}

TEST_F(PosixFileSystemTest, CreatingAFifoWithoutAReaderIsRefusedAtOnce) {
  const std::string fifo = at("T.VEL");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain blocking open would wait here for a reader that never comes, so returning at all is
  // part of the test.
  Opened<OutputFile> opened = files.create(fifo);
  ASSERT_TRUE(opened.failure.has_value());
  EXPECT_EQ(opened.failure->reason, "a FIFO that no one reads");
}

TEST(PosixProbeTest, TellsADeviceFromAPlainFile) {
  ASSERT_TRUE(std::filesystem::is_character_file("/dev/null"));
  PosixFileSystem files(TextCodec::shiftJis());
  const FileSystem::Probe device = files.probeForWriting("/dev/null");
  EXPECT_TRUE(device.exists);
  EXPECT_TRUE(device.special);
  // This test has no temporary folder, so the process number keeps runs side by side from sharing
  // a file.
  const std::string plain = (std::filesystem::temp_directory_path() /
                             ("velna-probe-" + std::to_string(::getpid()))).string();
  std::ofstream(plain) << "x";
  // Both paths exist; only the special flag tells them apart.
  const FileSystem::Probe file = files.probeForWriting(plain);
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.special);
  // The checks above are EXPECTs, which do not leave the test, so a failed one still gets to this
  // removal.
  std::filesystem::remove(plain);
}

}  // namespace
}  // namespace velna
