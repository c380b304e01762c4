// The Windows file system on the system's own files: the names it refuses,
// Japanese names, replacing a file only when the new one is complete, the
// private files of a run, and Win32 errors as failure kinds.
#include "base/files/file_system_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/files/kept_copies.h"
#include "base/files/os_reasons.h"
#include "base/files/replacing_file_system.h"
#include "base/text/wide_text_windows.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own. The helpers prepare and inspect files through the
// standard library, so that the file system under test is not checked by means of itself.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs that run at the same time apart, and the serial
    // number the tests within one of them.
    dir = fs::temp_directory_path() /
          (L"velna-files-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++serial));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a file that cannot be deleted does not
    // fail the test. The test's own handles are closed by now, as its body has returned.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // The Shift-JIS path of `name` (Shift-JIS) in the test's directory.
  [[nodiscard]] std::string at(const std::string& name) const {
    // The separator is added as a byte after the conversion. The temporary directory itself needs
    // a path that Shift-JIS can hold, or there is no value to take.
    return shiftJisFromWide(dir.wstring()).value() + "\\" + name;
  }
  // The name is converted before it is joined, so that a second byte 0x5C is no longer there to be
  // read as a separator.
  [[nodiscard]] fs::path wide(const std::string& name) const { return dir / wideFromShiftJis(name); }
  [[nodiscard]] std::string contentOf(const std::string& name) const {
    // Binary mode keeps the line ends as they are. A missing file reads as "", so an empty result
    // does not show that the file exists.
    std::ifstream in(wide(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void put(const std::string& name, const std::string& content) const {
    // The stream is a temporary and closes at the end of the statement; no handle is left open to
    // disturb the calls that follow.
    std::ofstream(wide(name), std::ios::binary) << content;
  }
  // The names in the directory as Windows holds them.
  [[nodiscard]] std::vector<std::wstring> names() const {
    std::vector<std::wstring> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().wstring());
    // A directory is listed in no promised order; sorting makes the result comparable with a fixed
    // list.
    std::sort(found.begin(), found.end());
    return found;
  }
  static void write(OutputFile& file, const std::string& bytes) {
    // Both calls return a failure, so false means success. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_FALSE(file.append(bytes));
    ASSERT_FALSE(file.close());
  }

  // Static, because GoogleTest builds a new fixture for each test and the number has to go on
  // counting across them.
  static inline int serial = 0;
  fs::path dir;
  // With this codec the names handed in are Shift-JIS and are converted; a codec for Shift-JIS
  // passes them through, and they are then read as UTF-8.
  WindowsFileSystem files{TextCodec::utf8()};
};

TEST(WindowsNameTest, DeviceNamesAndRefusedCharactersAreBadFileNames) {
  struct Case {
    std::wstring path;
    bool refused;
  };
  const std::vector<Case> cases = {
      {L"TEL.VEL", false},         {L"C:\\x\\TEL", false},        {L"..\\TEL", false},
      {L"\\\\server\\share\\T", false}, {L"\\\\?\\C:\\x\\T.VEL", false}, {L"COM10", false},
      {L"CONSOLE", false},         {L"LPT0.VEL", false},          {L"a.b.c", false},
      {L"CON", true},              {L"con.vel", true},            {L"Con.Vel.Mon", true},
      {L"x\\NUL", true},           {L"PRN.txt", true},            {L"AUX", true},
      {L"COM1", true},             {L"com9.VEL", true},           {L"LPT1", true},
      {L"lpt9.MON", true},         {L"NUL .txt", true},           {L"CONIN$", true},
      {L"conout$", true},          {L"C:\\dir\\CON\\T", true},    {L"\\\\.\\COM1", true},
      {L"a<b", true},              {L"a>b", true},                {L"TEL:x", true},
      {L"a\"b", true},             {L"a|b", true},                {L"a?b", true},
      {L"a*b", true},              {L"a\x01" L"b", true},         {L"a\tb", true},
      {L"TEL.", true},             {L"TEL ", true},               {L"dir.\\TEL", true},
  };
  for (const Case& c : cases) {
    const std::optional<FileFailure> refusal = nameRefusal(c.path);
    EXPECT_EQ(refusal.has_value(), c.refused) << utf8FromWide(c.path);
    // Guards the look at the kind: an accepted name has no refusal to read from.
    if (refusal) {
      EXPECT_EQ(refusal->kind, FatalError::BadFileName) << utf8FromWide(c.path);
    }
  }
}

TEST_F(WindowsFileSystemTest, ADeviceNameIsRefusedBeforeAnythingIsOpened) {
  for (const std::string name : {"CON.VEL", "nul", "COM1.MON", "TEL?"}) {
    Opened<OutputFile> created = files.create(at(name));
    // An ASSERT and not an EXPECT, since the next line reads from the failure and must not run
    // without one.
    ASSERT_TRUE(created.failure) << name;
    EXPECT_EQ(created.failure->kind, FatalError::BadFileName) << name;
    // All four ways to reach a file have to refuse the name; one that let "COM1.MON" through would
    // talk to a serial port.
    EXPECT_EQ(files.createPrivate(at(name)).failure->kind, FatalError::BadFileName) << name;
    EXPECT_EQ(files.openForReading(at(name)).failure->kind, FatalError::BadFileName) << name;
    EXPECT_EQ(files.probeForWriting(at(name)).failure->kind, FatalError::BadFileName) << name;
  }
  // The refused calls left nothing in the directory, not even for "TEL?", which is refused for its
  // character and not as a device.
  EXPECT_TRUE(names().empty());
}

TEST_F(WindowsFileSystemTest, AShiftJisNameBecomesItsUtf16Name) {
  const std::string name = "\x93\x64\x98\x62\x92\xA0.VEL";  // 電話帳.VEL
  const std::string table = "\x95\x5C.MON";                 // 表.MON: its second byte is a backslash
  Opened<OutputFile> created = files.create(at(name));
  ASSERT_FALSE(created.failure) << created.failure->reason;
  write(*created.file, "data");
  Opened<OutputFile> other = files.create(at(table));
  ASSERT_FALSE(other.failure) << other.failure->reason;
  write(*other.file, "x");
  // The names are sorted by their UTF-16 units: 表 is 0x8868 and 電 is 0x96FB, so the order differs
  // from that of creation.
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"表.MON", L"電話帳.VEL"}));
  Opened<InputFile> opened = files.openForReading(at(name));
  ASSERT_FALSE(opened.failure);
  char buffer[16];
  const InputFile::ReadResult got = opened.file->read(buffer, sizeof buffer);
  // Only the bytes that were read are compared; the rest of the buffer is not initialized.
  EXPECT_EQ(std::string(buffer, got.count), "data");
}

// The files beside a name are named as it is, its directory split where
// Windows splits it: 表's second byte, a backslash, divides nothing.
TEST_F(WindowsFileSystemTest, TheFilesBesideANameAreNamedAsItIs) {
  const std::string table = "\x95\x5C.VEL";  // 表.VEL
  // A numbered copy ~2~ is put there without a ~1~, which matters for the next name further down.
  for (const std::string& name : {table, table + ".~2~", std::string("other")}) put(name, "x");
  const Listed listed = files.namesBeside(at(table));
  ASSERT_FALSE(listed.failure) << listed.failure->reason;
  std::vector<std::string> names = listed.names;
  // Strings compare by unsigned bytes, so "other", starting with 0x6F, comes before 表, starting
  // with 0x95.
  std::sort(names.begin(), names.end());
  // The names come back with their directory in front and in Shift-JIS, in the form of the name
  // that was asked about, so they can be passed on to the file system again.
  EXPECT_EQ(names, (std::vector<std::string>{at("other"), at(table), at(table + ".~2~")}));
  const KeptNames kept = keptNamesFor(files, {at(table)}, KeptCopies::Existing);
  ASSERT_FALSE(kept.failure);
  // The next copy follows the highest number present: with ~2~ there and ~1~ missing the answer is
  // ~3~, and the gap is not filled.
  EXPECT_EQ(kept.names, (std::vector<std::string>{at(table + ".~3~")}));
}

// A codec that passes text through takes the outside's bytes, UTF-8 on
// Windows, as the tools take the names on their command line.
TEST_F(WindowsFileSystemTest, APassedThroughNameIsItsUtf8) {
  WindowsFileSystem outside{TextCodec::shiftJis()};
  // The directory in front comes from at() in Shift-JIS and is read as UTF-8 here, which agrees as
  // long as it is plain ASCII.
  Opened<OutputFile> created = outside.create(at("\xE8\xA1\xA8.MON"));  // 表.MON
  ASSERT_FALSE(created.failure) << created.failure->reason;
  write(*created.file, "x");
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"表.MON"}));
  // The byte 0x95 can only continue a UTF-8 character, not start one, so there is no UTF-16 name
  // to try.
  const Opened<OutputFile> bad = outside.create(at("\x95\x5C.MON"));  // no UTF-8
  ASSERT_TRUE(bad.failure);
  EXPECT_EQ(bad.failure->kind, FatalError::BadFileName);
  EXPECT_EQ(bad.failure->reason, "name not valid in this file system");
}

TEST_F(WindowsFileSystemTest, ARenameReplacesTheOlderFileOnlyWhenTheNewOneIsComplete) {
  put("T.VEL", "older");
  // The new content is written beside the file, under a private name that comes with a hold on it.
  PrivateFile part = files.createPrivate(at("T.VEL.part"));
  ASSERT_FALSE(part.failure) << part.failure->reason;
  ASSERT_FALSE(part.file->append("newer"));
  ASSERT_FALSE(part.file->sync());
  // Neither writing and syncing nor, below, closing touches the file under its final name; only
  // the rename does.
  EXPECT_EQ(contentOf("T.VEL"), "older");
  ASSERT_FALSE(part.file->close());
  EXPECT_EQ(contentOf("T.VEL"), "older");
  // Renamed while this run still holds the name, as a backup does.
  ASSERT_FALSE(files.rename(at("T.VEL.part"), at("T.VEL")));
  // The hold is given up after the rename, so at no moment between close and rename could another
  // run take the private name.
  part.hold.reset();
  EXPECT_EQ(contentOf("T.VEL"), "newer");
  // The rename moved the private file; no ".part" is left beside the result.
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"T.VEL"}));
  EXPECT_FALSE(files.syncDirectoryOf(at("T.VEL")));
}

TEST_F(WindowsFileSystemTest, APrivateNameHeldByALiveRunIsRefusedAndALeftoverReplaced) {
  PrivateFile first = files.createPrivate(at("T.VEL.part"));
  ASSERT_FALSE(first.failure);
  // A second file system object plays the other run, so the hold must work between objects and not
  // only between processes.
  WindowsFileSystem another{TextCodec::utf8()};
  const PrivateFile second = another.createPrivate(at("T.VEL.part"));
  ASSERT_TRUE(second.failure);
  EXPECT_EQ(second.failure->kind, FatalError::PathFileAccessError);
  EXPECT_EQ(second.failure->reason, kHeldByAnotherRun);
  // Closed but still held, until the rename.
  write(*first.file, "first");
  // Closing the file does not free the name. The hold does that, and it is still there.
  EXPECT_EQ(another.createPrivate(at("T.VEL.part")).failure->reason, kHeldByAnotherRun);
  // The refused attempts did not empty the file either: the name is checked before the content is
  // touched.
  EXPECT_EQ(contentOf("T.VEL.part"), "first");
  // Released without a rename, as by a run that ended: a leftover.
  first.hold.reset();
  PrivateFile third = another.createPrivate(at("T.VEL.part"));
  ASSERT_FALSE(third.failure) << third.failure->reason;
  write(*third.file, "third");
  // The leftover's "first" is gone, so the file was made anew and not added to.
  EXPECT_EQ(contentOf("T.VEL.part"), "third");
}

TEST_F(WindowsFileSystemTest, ADirectoryAtAPrivateNameIsRefused) {
  fs::create_directory(wide("T.VEL.part"));
  // A directory is no leftover of an earlier run, so it is refused where a plain file without a
  // holder would be replaced.
  const PrivateFile created = files.createPrivate(at("T.VEL.part"));
  ASSERT_TRUE(created.failure);
  EXPECT_EQ(created.failure->kind, FatalError::PathFileAccessError);
  EXPECT_EQ(created.failure->reason, "is a directory");
}

TEST_F(WindowsFileSystemTest, RefusalsHaveTheirKinds) {
  fs::create_directory(wide("D"));
  put("R.VEL", "read-only");
  ::SetFileAttributesW(wide("R.VEL").c_str(), FILE_ATTRIBUTE_READONLY);
  // Here only the file is missing, in the next two lines its directory; the kinds tell the user
  // which of the two to look for.
  EXPECT_EQ(files.openForReading(at("NONE.VEL")).failure->kind, FatalError::FileNotFound);
  EXPECT_EQ(files.openForReading(at("NODIR\\T.VEL")).failure->kind, FatalError::PathNotFound);
  EXPECT_EQ(files.create(at("NODIR\\T.VEL")).failure->kind, FatalError::PathNotFound);
  const Opened<InputFile> directory = files.openForReading(at("D"));
  EXPECT_EQ(directory.failure->kind, FatalError::PathFileAccessError);
  // A directory has a reason of its own, so the user is not told of missing permission.
  EXPECT_EQ(directory.failure->reason, "is a directory");
  EXPECT_EQ(files.create(at("D")).failure->reason, "is a directory");
  // Probing reports that the file is there as well as that it cannot be written, so both parts of
  // the answer are checked.
  const FileSystem::Probe readOnly = files.probeForWriting(at("R.VEL"));
  EXPECT_TRUE(readOnly.exists);
  EXPECT_EQ(readOnly.failure->kind, FatalError::PermissionDenied);
  const FileSystem::Probe missing = files.probeForWriting(at("NONE.VEL"));
  EXPECT_FALSE(missing.exists);
  // A missing file is no failure to a probe, since it could still be created.
  EXPECT_FALSE(missing.failure);
  // The probe must leave the content alone, although it asks about writing.
  EXPECT_EQ(contentOf("R.VEL"), "read-only");
  ::SetFileAttributesW(wide("R.VEL").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFileFailureTest, Win32ErrorsAreTheKindsAndReasonsOfTheirErrnoCounterparts) {
  struct Case {
    DWORD error;
    FileOperation operation;
    FatalError kind;
    std::string reason;
  };
  // The kind depends on the operation: a file not found is FileNotFound when reading but
  // PathNotFound when creating, where only the directory can be missing. An error without words of
  // its own keeps its number, as the last row shows with "system error 8".
  const std::vector<Case> cases = {
      {ERROR_FILE_NOT_FOUND, FileOperation::OpenForReading, FatalError::FileNotFound, "no such file or directory"},
      {ERROR_FILE_NOT_FOUND, FileOperation::Create, FatalError::PathNotFound, "no such file or directory"},
      {ERROR_PATH_NOT_FOUND, FileOperation::Create, FatalError::PathNotFound, "no such file or directory"},
      {ERROR_ACCESS_DENIED, FileOperation::Create, FatalError::PermissionDenied, "permission denied"},
      {ERROR_WRITE_PROTECT, FileOperation::Write, FatalError::PermissionDenied, "read-only file system"},
      {ERROR_SHARING_VIOLATION, FileOperation::Create, FatalError::PathFileAccessError, "file busy"},
      {ERROR_FILENAME_EXCED_RANGE, FileOperation::Create, FatalError::BadFileName, "name too long"},
      {ERROR_INVALID_NAME, FileOperation::Create, FatalError::BadFileName, "name not accepted"},
      {ERROR_TOO_MANY_OPEN_FILES, FileOperation::Create, FatalError::TooManyFiles, "too many open files"},
      {ERROR_DISK_FULL, FileOperation::Write, FatalError::DiskFull, "no space left on device"},
      {ERROR_HANDLE_DISK_FULL, FileOperation::Close, FatalError::DiskFull, "no space left on device"},
      {1295, FileOperation::Write, FatalError::DiskFull, "disk quota exceeded"},
      {ERROR_FILE_TOO_LARGE, FileOperation::Write, FatalError::DiskFull, "file too large"},
      {ERROR_CRC, FileOperation::Read, FatalError::DeviceIoError, "input/output error"},
      {ERROR_NOT_SAME_DEVICE, FileOperation::Rename, FatalError::PathFileAccessError, "on another file system"},
      {ERROR_ALREADY_EXISTS, FileOperation::Create, FatalError::PathFileAccessError, "kept there by someone else"},
      {ERROR_BROKEN_PIPE, FileOperation::Write, FatalError::PathFileAccessError, "the reading end is closed"},
      {ERROR_PIPE_NOT_CONNECTED, FileOperation::Write, FatalError::PathFileAccessError, "the reading end is closed"},
      {ERROR_NOT_ENOUGH_MEMORY, FileOperation::Read, FatalError::PathFileAccessError, "system error 8"},
  };
  for (const Case& c : cases) {
    const FileFailure failure = fileFailureFor(c.error, c.operation);
    EXPECT_EQ(failure.kind, c.kind) << c.error;
    EXPECT_EQ(failure.reason, c.reason) << c.error;
    // The reason comes from the error alone, so osReason, which knows no operation, must give the
    // same words.
    EXPECT_EQ(osReason(static_cast<int>(c.error)), c.reason) << c.error;
  }
}

// The tools' outputs on Windows: the older file stays until the commit, and
// what is not committed leaves nothing behind.
TEST_F(WindowsFileSystemTest, AReplacingFileSystemCommitsOnlyCompleteFiles) {
  put("OUT.json", "older");
  {
    ReplacingFileSystem replacing(TextCodec::utf8());
    Opened<OutputFile> created = replacing.create(at("OUT.json"));
    ASSERT_FALSE(created.failure) << created.failure->reason;
    write(*created.file, "newer");
    EXPECT_EQ(contentOf("OUT.json"), "older");
    // The older file and the unfinished new one lie side by side until the commit.
    EXPECT_EQ(names().size(), 2U);
    // The commit follows the close inside write(), so the file put in place is whole.
    ASSERT_FALSE(replacing.commit());
    EXPECT_EQ(contentOf("OUT.json"), "newer");
  }
  {
    ReplacingFileSystem replacing(TextCodec::utf8());
    Opened<OutputFile> created = replacing.create(at("OUT.json"));
    ASSERT_FALSE(created.failure);
    // The file is neither closed nor committed. It was declared after `replacing` and so is
    // destroyed first, which lets go of the file before the file system cleans up.
    ASSERT_FALSE(created.file->append("unfinished"));
  }
  EXPECT_EQ(contentOf("OUT.json"), "newer");
  // The unfinished file is gone without a call to remove it: leaving the block was enough.
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"OUT.json"}));
  ReplacingFileSystem replacing(TextCodec::utf8());
  // A device name is refused at create, before any output is written, and not put off until the
  // commit.
  EXPECT_EQ(replacing.create(at("PRN.json")).failure->kind, FatalError::BadFileName);
}

}  // namespace
}  // namespace velna
