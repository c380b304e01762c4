// The file system on a POSIX system: files opened with open(2), written
// through a 64 KiB buffer and read straight into the caller's buffer.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/text_codec.h"

namespace velna {

class PosixFileSystem final : public FileSystem {
 public:
  // Paths are converted from Shift-JIS with `codec` (toOutside). Also makes
  // SIGXFSZ harmless (ignoreFileSizeSignal). With `stops`, which must
  // outlive the files, a read of an input file fails as "stopped" once a
  // stop request is pending, also when a signal interrupts a read that
  // waits.
  explicit PosixFileSystem(TextCodec codec, const StopRequests* stops = nullptr);

  // Created with mode 0666 less the umask. Output is buffered: bytes reach
  // the file when the buffer fills and at close; after a failure what was
  // already written stays in the file. The open never waits: a FIFO with no
  // reader is refused.
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  // Created with O_EXCL and O_NOFOLLOW and held by flock(2) on a descriptor
  // of its own, so that the hold outlives the file's close; the holder of a
  // held name is looked up in /proc/locks.
  [[nodiscard]] PrivateFile createPrivate(const std::string& path) override;
  // A missing file is FileNotFound, a missing directory PathNotFound, a
  // directory, a FIFO or a device PathFileAccessError: an input is a
  // regular file, whose end comes (the open never waits).
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override;
  // Tries open(2) for writing without creating or truncating (and without
  // waiting on a FIFO); the kernel follows the links, so its protections
  // (fs.protected_symlinks) refuse what they refuse. A link's target is
  // named by readlink(2), a relative one from the link's directory, and
  // taken only where it is the file the open reached (device and inode), or
  // nothing where the open found nothing; a name that changed between the
  // two is looked at again, and refused when it keeps changing. A chain of
  // more than 40 links, or one that leads round, is refused, and so is a
  // target that has no Shift-JIS form in the codec.
  [[nodiscard]] Probe probeForWriting(const std::string& path) override;
  // rename(2); the permissions are copied with fchmodat(2), never through
  // a link.
  [[nodiscard]] std::optional<FileFailure> rename(const std::string& from,
                                                  const std::string& to) override;
  // unlink(2).
  [[nodiscard]] std::optional<FileFailure> remove(const std::string& path) override;
  // readdir(2) of the part before the last '/'; a name with no Shift-JIS
  // form in the codec is left out.
  [[nodiscard]] Listed namesBeside(const std::string& path) override;
  // A file system that cannot sync a directory (EINVAL) counts as synced.
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string& path) override;

 private:
  const TextCodec codec_;
  const StopRequests* const stops_;
};

// What the operating system's error `error` (an errno value) met during
// `operation` means for the program: the failure kind and a short English
// reason, both from the one table of errno values (os_reasons.h).
enum class FileOperation { Create, OpenForReading, Read, Write, Sync, Close, Rename };
[[nodiscard]] FileFailure fileFailureFor(int error, FileOperation operation);

// Files on a descriptor already open, written and read as PosixFileSystem's
// files are. How an output file's close() ends after writing out its buffer:
enum class DescriptorEnd {
  Close,         // closes the descriptor
  SyncAndClose,  // syncs the file to the disk (fsync), then closes it
  KeepOpen,      // leaves the descriptor open (standard output)
};
// With `stops`, a write that waits (a FIFO or a pipe whose reader takes
// nothing) fails as "stopped" once a signal brings a stop request; a
// regular file's writes never do.
[[nodiscard]] std::unique_ptr<OutputFile> outputFileOn(int fd, DescriptorEnd end,
                                                       const StopRequests* stops = nullptr);
// `closeAtEnd` false: the descriptor stays open (standard input). With
// `stops`, reads fail as "stopped" once a stop request is pending.
[[nodiscard]] std::unique_ptr<InputFile> inputFileOn(int fd, bool closeAtEnd,
                                                     const StopRequests* stops = nullptr);

// The POSIX calls the file systems share, on paths already in the
// system's own encoding. open(2) retried after EINTR: the descriptor, or -1
// with errno set.
[[nodiscard]] int openRetrying(const std::string& path, int flags, mode_t mode = 0);
// openRetrying that never waits in the open (O_NONBLOCK: a FIFO without a
// reader fails with ENXIO at once) and never takes a terminal as the
// controlling one; reads and writes on the descriptor wait as usual.
[[nodiscard]] int openWithoutWaiting(const std::string& path, int flags, mode_t mode = 0);
// fsync(2) retried after EINTR; false with errno set on a failure. EINVAL
// (a file system that cannot sync this kind of file) counts as done.
[[nodiscard]] bool syncRetrying(int fd);
// The directory part of a path: "." for a bare name, "/" for a name in the
// root directory.
[[nodiscard]] std::string directoryOf(const std::string& path);

// Ignores SIGXFSZ, so that a write beyond the file-size limit (RLIMIT_FSIZE)
// fails with EFBIG, reported as DiskFull, instead of killing the process.
// Idempotent; call before the first file is written (PosixFileSystem's
// constructor does).
void ignoreFileSizeSignal();

}  // namespace velna
