/*
 * Opens, probes, lists, renames and removes files through the wide Win32 calls and turns Win32
 * errors into the program's own failure values. A path goes first through widePathOf, which
 * converts it and has nameRefusal check its parts, so a refused name is never opened. A successful
 * open passes its handle to an output or input file object, whose UniqueHandle closes it unless it
 * is marked as not owned. createPrivate works in a loop with clearTheWay: one tries to create the
 * name, the other removes a leftover or refuses. An error code is read before another Win32 call
 * can change it.
 */
#include "base/files/file_system_windows.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/files/buffered_output_file.h"
#include "base/files/os_reasons.h"
#include "base/text/wide_text_windows.h"

namespace velna {

namespace {

// Bounds the loop in createPrivate, which could otherwise go on for ever while others keep taking
// the name between its removal and the next attempt.
constexpr int kPrivateAttempts = 8;
// The largest write handed to WriteFile at once (it counts in a DWORD).
constexpr std::size_t kMaxWrite = 1u << 30;

// Holds one handle and whether it may be closed here. Copies are ruled out, since two of them
// would close the same handle twice, and the second close could hit an unrelated handle that got
// the same value.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE, bool owned = true)
      : handle_(handle), owned_(owned) {}
  ~UniqueHandle() { (void)reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  [[nodiscard]] HANDLE get() const { return handle_; }
  // Both values mean "no handle" in Win32: CreateFileW fails with INVALID_HANDLE_VALUE,
  // GetStdHandle can give null.
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Closes the handle; the error of a failed close, or 0.
  DWORD reset() {
    if (!valid()) return 0;
    // The member is emptied before CloseHandle runs, so a second reset, such as the destructor's
    // after an explicit close, finds nothing and returns 0. A handle that is not owned is
    // forgotten in the same way but stays open.
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!owned_) return 0;
    return ::CloseHandle(handle) ? 0 : ::GetLastError();
  }

 private:
  HANDLE handle_;
  bool owned_;
};

// Only a disk file is synced: FlushFileBuffers on a pipe waits for its
// reader, on a console it fails.
bool syncHandle(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return true;
  // On failure syncStorage reads the reason from GetLastError, so no other Win32 call may come in
  // between.
  return ::FlushFileBuffers(handle) != 0;
}

class WindowsOutputFile final : public BufferedOutputFile {
 public:
  // `end` is split in two: the base is told whether to sync, the handle whether it is owned.
  // KeepOpen therefore means no sync, and a handle that closing merely forgets.
  WindowsOutputFile(HANDLE handle, HandleEnd end, const StopRequests* stops)
      : BufferedOutputFile(end == HandleEnd::SyncAndClose, stops),
        handle_(handle, end != HandleEnd::KeepOpen),
        canWait_(::GetFileType(handle) != FILE_TYPE_DISK) {}
  ~WindowsOutputFile() override {
    // The close has to start here: once the base destructor runs, the overrides of this class can
    // no longer be reached. Its result is dropped, so a caller that must know of a failure calls
    // close() first.
    if (handle_.valid()) (void)close();
  }
  WindowsOutputFile(const WindowsOutputFile&) = delete;
  WindowsOutputFile& operator=(const WindowsOutputFile&) = delete;

 private:
  Written writeSome(std::string_view bytes) override {
    // The size is cut before the cast, because 4 GiB cast straight to a DWORD would be 0. Of 3 GiB
    // at most 1 GiB goes out in one call, and the returned count tells the caller where to go on.
    const DWORD size = static_cast<DWORD>(std::min(bytes.size(), kMaxWrite));
    DWORD written = 0;
    if (!::WriteFile(handle_.get(), bytes.data(), size, &written, nullptr)) {
      return {0, fileFailureFor(::GetLastError(), FileOperation::Write)};
    }
    return {written, std::nullopt};
  }

  std::optional<FileFailure> syncStorage() override {
    if (syncHandle(handle_.get())) return std::nullopt;
    return fileFailureFor(::GetLastError(), FileOperation::Sync);
  }

  bool isOpen() const override { return handle_.valid(); }
  // A disk file's writes never wait on a reader; a pipe's and a console's can.
  bool writesCanWait() const override { return canWait_; }

  std::optional<FileFailure> closeStorage() override {
    const DWORD error = handle_.reset();
    if (error == 0) return std::nullopt;
    return fileFailureFor(error, FileOperation::Close);
  }

  UniqueHandle handle_;
  // Asked once at construction, so the answer stays the same after the handle is closed.
  const bool canWait_;
};

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(HANDLE handle, bool closeAtEnd, const StopRequests* stops)
      : handle_(handle, closeAtEnd), stops_(stops) {}

  ReadResult read(char* buffer, std::size_t capacity) override {
    if (stopPending(stops_)) return {0, stoppedFailure()};
    const DWORD size = static_cast<DWORD>(std::min(capacity, kMaxWrite));
    DWORD count = 0;
    // A count of 0 without a failure is the end of the file, as ReadFile reports it for a disk
    // file. The two error codes below are turned into the same result.
    if (::ReadFile(handle_.get(), buffer, size, &count, nullptr)) return {count, std::nullopt};
    const DWORD error = ::GetLastError();
    // A pipe whose writer is gone has ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, std::nullopt};
    return {0, fileFailureFor(error, FileOperation::Read)};
  }

 private:
  UniqueHandle handle_;
  const StopRequests* const stops_;
};

// Its lifetime is its whole effect: while it exists, the exclusive open in clearTheWay fails with
// a sharing violation.
class HandleHold final : public FileHold {
 public:
  explicit HandleHold(HANDLE handle) : handle_(handle) {}

 private:
  UniqueHandle handle_;
};

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The names Windows keeps for devices, in every directory.
bool isDeviceName(std::wstring_view part) {
  static constexpr std::array<std::wstring_view, 6> kDevices = {L"CON", L"PRN", L"AUX", L"NUL",
                                                                L"CONIN$", L"CONOUT$"};
  // The extension does not matter, nor blanks before it: "nul .txt" is NUL.
  std::wstring base(part.substr(0, part.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  // Raising a to z is enough, as the names compared are ASCII: "com7.log" has the base "com7",
  // which becomes "COM7".
  std::transform(base.begin(), base.end(), base.begin(), [](wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  });
  if (std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end()) return true;
  // "COM7" is a device, while "COM10" fails on its length and "COM0" on its digit.
  return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
         base[3] >= L'1' && base[3] <= L'9';
}

// `part` must not be empty, because back() is read below; nameRefusal skips empty parts.
std::optional<FileFailure> partRefusal(std::wstring_view part) {
  // Tested first, since both names would otherwise be refused for ending in a dot.
  if (part == L"." || part == L"..") return std::nullopt;
  for (const wchar_t c : part) {
    // withoutRoot has taken off the drive's colon, so a colon found here is inside a name, as in
    // "A.TXT:x", and is refused.
    if (c < 0x20 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) {
      return FileFailure{FatalError::BadFileName, "a character Windows does not allow in a name"};
    }
  }
  if (part.back() == L'.' || part.back() == L' ') {
    return FileFailure{FatalError::BadFileName, "a name Windows does not allow (it ends in a dot or a blank)"};
  }
  if (isDeviceName(part)) return FileFailure{FatalError::BadFileName, "a name Windows keeps for a device"};
  return std::nullopt;
}

// The path without its root: a drive ("C:", "C:\"), \\?\ and \\?\UNC\ are
// passed over; the server and share of a UNC path are checked as parts.
std::wstring_view withoutRoot(std::wstring_view path) {
  // This prefix has to go before the parts are checked, because its question mark is a forbidden
  // character. \\?\C:\A ends as \A, and \\?\UNC\srv\share as srv\share.
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] == L'?' &&
      isSeparator(path[3])) {
    path.remove_prefix(4);
    if (path.size() >= 4 && (path.substr(0, 3) == L"UNC" || path.substr(0, 3) == L"unc") &&
        isSeparator(path[3])) {
      path.remove_prefix(4);
    }
  }
  // A path relative to a drive is covered too: "C:NUL" leaves "NUL", which is then found to be a
  // device.
  if (path.size() >= 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'))) {
    path.remove_prefix(2);
  }
  return path;
}

// A missing file is FileNotFound only where its directory exists; a
// directory is refused as POSIX refuses it (EISDIR), where Windows says
// "access denied".
FileFailure failureAt(DWORD error, FileOperation operation, const std::wstring& path) {
  // `error` was taken by value, so asking for the attributes cannot disturb it. A directory in the
  // way of an open, a replacing rename or a delete is told apart here from a real lack of
  // permission.
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FileFailure{FatalError::PathFileAccessError, "is a directory"};
    }
  }
  if (error == ERROR_PATH_NOT_FOUND && operation == FileOperation::OpenForReading) {
    return FileFailure{FatalError::PathNotFound, "no such directory"};
  }
  return fileFailureFor(error, operation);
}

// Two handles are on the same file when volume and index both agree. An empty result means
// unknown, so it must not be taken for a match.
std::optional<FileSystem::Identity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32. High
  // 2 and low 5 give 8589934597.
  return FileSystem::Identity{info.dwVolumeSerialNumber,
                              (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                                  info.nFileIndexLow};
}

// What is in the way of a private file at `path`: nothing left (removed, or
// gone meanwhile), or the refusal to give.
std::optional<FileFailure> clearTheWay(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return fileFailureFor(error, FileOperation::Create);
  }
  // This comes before the link test because a link to a directory carries both attributes; it is
  // refused here and not deleted.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileFailure{FatalError::PathFileAccessError, "is a directory"};
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link: removed itself, never followed.
    if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
      return fileFailureFor(::GetLastError(), FileOperation::Create);
    }
    return std::nullopt;
  }
  // A file no one has open can be opened exclusively: a run's leftover,
  // removed when this handle closes. A live run's file is in use.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // If the name has become a link since the attributes were read, FILE_FLAG_OPEN_REPARSE_POINT
  // makes the open and the deletion act on the link and not on its target.
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (error == ERROR_SHARING_VIOLATION) {
      return FileFailure{FatalError::PathFileAccessError, std::string(kHeldByAnotherRun)};
    }
    return fileFailureFor(error, FileOperation::Create);
  }
  ::CloseHandle(handle);
  // The name is free only for the moment, so the caller must still create it with CREATE_NEW.
  return std::nullopt;
}

}  // namespace

WindowsFileSystem::WindowsFileSystem(TextCodec codec, const StopRequests* stops)
    : codec_(std::move(codec)), stops_(stops) {}

Opened<OutputFile> WindowsFileSystem::create(const std::string& path) {
  const WidePath wide = widePathOf(path, codec_);
  if (wide.refusal) return {nullptr, wide.refusal};
  // CREATE_ALWAYS empties an existing file as it opens it, so the earlier content is lost even
  // when nothing is written afterwards.
  const HANDLE handle = ::CreateFileW(wide.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {nullptr, failureAt(::GetLastError(), FileOperation::Create, wide.path)};
  }
  return {std::make_unique<WindowsOutputFile>(handle, HandleEnd::Close, stops_), std::nullopt};
}

PrivateFile WindowsFileSystem::createPrivate(const std::string& path) {
  const WidePath wide = widePathOf(path, codec_);
  if (wide.refusal) return {nullptr, nullptr, wide.refusal};
  for (int attempt = 0; attempt < kPrivateAttempts; ++attempt) {
    // CREATE_NEW tests and creates in one step, so of two runs only one can get the name. A
    // separate test before the create would let both believe they had it.
    const HANDLE handle = ::CreateFileW(wide.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      auto file = std::make_unique<WindowsOutputFile>(handle, HandleEnd::Close, stops_);
      // The hold reads nothing; it shares everything with this run (its
      // writes and its rename) and keeps the file from being opened
      // exclusively by another.
      const HANDLE held = ::CreateFileW(wide.path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (held == INVALID_HANDLE_VALUE) {
        return {nullptr, nullptr, fileFailureFor(::GetLastError(), FileOperation::Create)};
      }
      auto hold = std::make_unique<HandleHold>(held);
      // The second open went by name, and the name may have come to mean another file since the
      // first. Only equal identities show that both handles are on one file; an unknown one counts
      // as different. Starting again destroys both objects, which closes their handles.
      const std::optional<FileSystem::Identity> created = identityOf(handle);
      if (!created || identityOf(held) != created) continue;  // replaced meanwhile: start again
      return {std::move(file), std::move(hold), std::nullopt};
    }
    const DWORD error = ::GetLastError();
    // Other errors, such as a missing directory, are not cured by clearing the name, so they end
    // the attempt at once.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return {nullptr, nullptr, failureAt(error, FileOperation::Create, wide.path)};
    }
    if (std::optional<FileFailure> refusal = clearTheWay(wide.path)) {
      refusal->name = path;  // the temporary itself is in the way
      return {nullptr, nullptr, refusal};
    }
  }
  return {nullptr, nullptr, fileFailureFor(ERROR_FILE_EXISTS, FileOperation::Create)};
}

Opened<InputFile> WindowsFileSystem::openForReading(const std::string& path) {
  const WidePath wide = widePathOf(path, codec_);
  if (wide.refusal) return {nullptr, wide.refusal};
  // Sharing for writing is needed to read a file that someone still has open for writing; without
  // it the open would fail with a sharing violation.
  const HANDLE handle = ::CreateFileW(wide.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {nullptr, failureAt(::GetLastError(), FileOperation::OpenForReading, wide.path)};
  }
  // Wrapped before the type is checked, so that the refusal below closes the handle as well.
  auto file = std::make_unique<WindowsInputFile>(handle, true, stops_);
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    return {nullptr, FileFailure{FatalError::PathFileAccessError,
                                 type == FILE_TYPE_PIPE ? "a pipe, not a regular file"
                                                        : "a device, not a regular file"}};
  }
  return {std::move(file), std::nullopt};
}

FileSystem::Probe WindowsFileSystem::probeForWriting(const std::string& path) {
  const WidePath wide = widePathOf(path, codec_);
  if (wide.refusal) return {false, wide.refusal};
  const DWORD attributes = ::GetFileAttributesW(wide.path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    // A missing directory counts as "nothing there" and not as a failure; the later create is what
    // reports it.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {false, std::nullopt};
    return {true, fileFailureFor(error, FileOperation::Create)};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {true, FileFailure{FatalError::PathFileAccessError, "is a directory"}};
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return {true, fileFailureFor(ERROR_ACCESS_DENIED, FileOperation::Create)};
  }
  const UniqueHandle handle(::CreateFileW(wide.path.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return {true, failureAt(::GetLastError(), FileOperation::Create, wide.path)};
  const bool special = ::GetFileType(handle.get()) != FILE_TYPE_DISK;
  // The index is asked for disk files only. For a device, or when the query fails, the caller gets
  // a default Identity, which names no particular file.
  const std::optional<FileSystem::Identity> identity =
      special ? std::nullopt : identityOf(handle.get());
  return {true, std::nullopt, special, {}, identity.value_or(FileSystem::Identity{})};
}

std::optional<FileFailure> WindowsFileSystem::rename(const std::string& from, const std::string& to) {
  const WidePath wideFrom = widePathOf(from, codec_);
  if (wideFrom.refusal) return wideFrom.refusal;
  const WidePath wideTo = widePathOf(to, codec_);
  if (wideTo.refusal) return wideTo.refusal;
  if (!::MoveFileExW(wideFrom.path.c_str(), wideTo.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The target's path is passed on, so that a directory standing where the file should go is
    // reported as such.
    return failureAt(::GetLastError(), FileOperation::Rename, wideTo.path);
  }
  return std::nullopt;
}

Listed WindowsFileSystem::namesBeside(const std::string& path) {
  const WidePath wide = widePathOf(path, codec_);
  if (wide.refusal) return {{}, wide.refusal};
  // Split in UTF-16, where no character's unit is a separator.
  const std::size_t separator = wide.path.find_last_of(L"\\/:");
  const std::wstring directory =
      separator == std::wstring::npos ? L"" : wide.path.substr(0, separator + 1);
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((directory + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return {{}, failureAt(::GetLastError(), FileOperation::OpenForReading, directory)};
  }
  Listed listed;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // The directory is put back in front, so the names have the same form as `path` and can be
    // compared with it, as highestKeptNumber does.
    const std::wstring named = directory + std::wstring(name);
    if (codec_.passThrough()) {
      listed.names.push_back(utf8FromWide(named));
    } else if (const std::optional<std::string> inside = shiftJisFromWide(named)) {
      listed.names.push_back(*inside);
    }
  } while (::FindNextFileW(search, &found));
  // Read before FindClose, which may change it. ERROR_NO_MORE_FILES is the normal end; after any
  // other error the partial list is dropped, since it could lack the very name the caller looks
  // for.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    return {{}, failureAt(error, FileOperation::OpenForReading, directory)};
  }
  return listed;
}

std::optional<FileFailure> WindowsFileSystem::syncDirectoryOf(const std::string& path) {
  (void)path;
  return std::nullopt;
}

std::optional<FileFailure> WindowsFileSystem::remove(const std::string& path) {
  const WidePath wide = widePathOf(path, codec_);
  if (wide.refusal) return wide.refusal;
  if (!::DeleteFileW(wide.path.c_str())) return failureAt(::GetLastError(), FileOperation::Create, wide.path);
  return std::nullopt;
}

FileFailure fileFailureFor(unsigned long error, FileOperation operation) {
  // Only a read distinguishes a missing file; for the other operations a missing name is classed
  // as a missing path.
  const MissingFile missing =
      operation == FileOperation::OpenForReading ? MissingFile::NotFound : MissingFile::PathNotFound;
  const int code = static_cast<int>(error);
  return FileFailure{osFailureKind(code, missing), osReason(code)};
}

std::optional<FileFailure> nameRefusal(std::wstring_view path) {
  // Refused before the root is removed, because the parts would pass: in \\.\X they are "." and
  // "X".
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] == L'.' &&
      isSeparator(path[3])) {
    return FileFailure{FatalError::BadFileName, "a name Windows keeps for a device"};
  }
  std::wstring_view rest = withoutRoot(path);
  while (!rest.empty()) {
    // npos is the largest value, so the minimum is the nearer separator, and npos only when
    // neither is left. "A\B/C" gives 1 and 3, so "A" is checked and "B/C" remains.
    const std::size_t end = std::min(rest.find(L'\\'), rest.find(L'/'));
    const std::wstring_view part = rest.substr(0, end);
    if (!part.empty()) {
      if (std::optional<FileFailure> refusal = partRefusal(part)) return refusal;
    }
    if (end == std::wstring_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

WidePath widePathOf(const std::string& path, const TextCodec& codec) {
  // The Win32 calls take the name up to its first NUL, so "A", NUL, "B" would silently open "A".
  if (path.find('\0') != std::string::npos) {
    return {{}, FileFailure{FatalError::BadFileName, "name holds a NUL character"}};
  }
  if (codec.passThrough()) {
    const std::optional<std::wstring> wide = wideFromValidUtf8(path);
    if (!wide) return {{}, fileFailureFor(ERROR_NO_UNICODE_TRANSLATION, FileOperation::Create)};
    return {*wide, nameRefusal(*wide)};
  }
  WidePath wide{wideFromShiftJis(path), std::nullopt};
  wide.refusal = nameRefusal(wide.path);
  return wide;
}

// HANDLE is itself a void pointer, so the header can declare this without windows.h.
std::unique_ptr<OutputFile> outputFileOn(void* handle, HandleEnd end, const StopRequests* stops) {
  return std::make_unique<WindowsOutputFile>(static_cast<HANDLE>(handle), end, stops);
}

std::unique_ptr<InputFile> inputFileOn(void* handle, bool closeAtEnd, const StopRequests* stops) {
  return std::make_unique<WindowsInputFile>(static_cast<HANDLE>(handle), closeAtEnd, stops);
}

}  // namespace velna
