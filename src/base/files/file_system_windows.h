// The file system on Windows: files opened with CreateFileW under their
// UTF-16 names, written through a 64 KiB buffer and read straight into the
// caller's buffer. A Win32 error code becomes a failure kind and a reason
// through the table of os_reasons.h, as errno does on POSIX.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/text_codec.h"

namespace velna {

class WindowsFileSystem final : public FileSystem {
 public:
  // Paths become UTF-16 as widePathOf makes them with `codec`; the names
  // Windows refuses or takes for a device are refused first (nameRefusal).
  // With `stops`, which must outlive the files, reads, and writes to
  // anything but a disk file, fail as "stopped" once a stop request is
  // pending (checked before each call: a read or write that waits on a pipe
  // is not woken). A disk file's writes never do.
  explicit WindowsFileSystem(TextCodec codec, const StopRequests* stops = nullptr);

  // CREATE_ALWAYS, shared for reading only. Output is buffered as on POSIX.
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  // CREATE_NEW, shared for reading only (never for writing or deleting),
  // and held by a second handle that lets this run rename the file but
  // keeps it in use: another run that finds the name sees a file no one
  // may open exclusively, and is refused with "being written by another
  // velna" (Windows does not tell which process holds a file). A file that
  // can be opened exclusively is a run's leftover and is removed on that
  // handle (delete on close); a link in the way is removed, never followed;
  // a directory is refused.
  [[nodiscard]] PrivateFile createPrivate(const std::string& path) override;
  // A missing file is FileNotFound, a missing directory PathNotFound, a
  // directory or anything but a disk file (a pipe) PathFileAccessError.
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override;
  // Opens for writing without creating or truncating; a read-only file is
  // PermissionDenied.
  [[nodiscard]] Probe probeForWriting(const std::string& path) override;
  // MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH:
  // the rename has reached the disk when it returns.
  [[nodiscard]] std::optional<FileFailure> rename(const std::string& from,
                                                  const std::string& to) override;
  // FindFirstFileW and FindNextFileW in the part up to the last '\\', '/'
  // or drive's ':'; a name with no form in the codec's encoding is left out.
  [[nodiscard]] Listed namesBeside(const std::string& path) override;
  // Nothing to do: Windows has no directory to sync, and every rename is
  // written through already (MOVEFILE_WRITE_THROUGH).
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string& path) override;
  // Removes the file `path` (DeleteFileW).
  [[nodiscard]] std::optional<FileFailure> remove(const std::string& path) override;

 private:
  const TextCodec codec_;
  const StopRequests* const stops_;
};

// The reason createPrivate gives for a name another live run holds.
inline constexpr std::string_view kHeldByAnotherRun = "being written by another velna";

// What the Win32 error `error` (GetLastError) met during `operation` means
// for the program: the failure kind and a short English reason, as
// fileFailureFor of the POSIX files gives them for the errno value of the
// same meaning, both from the one table of Win32 errors (os_reasons.h).
enum class FileOperation { Create, OpenForReading, Read, Write, Sync, Close, Rename };
[[nodiscard]] FileFailure fileFailureFor(unsigned long error, FileOperation operation);

// The refusal of a path whose name Windows refuses or takes for a device,
// as BadFileName: a part named CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to
// COM9 or LPT1 to LPT9 (in any case, with or without an extension: CON.VEL
// is the console), a part holding one of < > : " | ? * or a control
// character, a part ending in a dot or a blank, or a name in the device
// namespace (\\.\). "." and "..", a drive ("C:") and the \\?\ prefix are
// taken as they are. Nothing when Windows takes the name for a file.
[[nodiscard]] std::optional<FileFailure> nameRefusal(std::wstring_view path);

// The UTF-16 name of a path, or the refusal of it: a NUL byte, nameRefusal's,
// or bytes that are no UTF-8. The path is Shift-JIS (code page 932; a byte
// sequence that is no character becomes U+FFFD, as on Linux in a UTF-8
// locale) unless `codec` passes text through: then it is the outside's own
// bytes, which on Windows are UTF-8 (the arguments as programArguments
// gives them), as on Linux such a path goes to the system unchanged.
struct WidePath {
  std::wstring path;
  std::optional<FileFailure> refusal;
};
[[nodiscard]] WidePath widePathOf(const std::string& path, const TextCodec& codec);

// Files on a handle already open (a HANDLE), written and read as
// WindowsFileSystem's files are. How an output file's close() ends:
enum class HandleEnd {
  Close,         // closes the handle
  SyncAndClose,  // FlushFileBuffers, then closes it
  KeepOpen,      // leaves the handle open (standard output)
};
[[nodiscard]] std::unique_ptr<OutputFile> outputFileOn(void* handle, HandleEnd end,
                                                       const StopRequests* stops = nullptr);
// `closeAtEnd` false: the handle stays open (standard input). The end of a
// pipe (its writer closed it) is the end of the file.
[[nodiscard]] std::unique_ptr<InputFile> inputFileOn(void* handle, bool closeAtEnd,
                                                     const StopRequests* stops = nullptr);

}  // namespace velna
