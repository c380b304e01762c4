#include "base/files/file_system_posix.h"

#include "base/files/buffered_output_file.h"
#include "base/files/os_reasons.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace velna {

namespace {

constexpr mode_t kCreateMode = 0666;
// How much a file to be synced writes before the disk is asked to start
// writing it back: a long file then syncs at its end mostly from what is on
// the disk already, instead of all at once.
constexpr off_t kWriteBackStep = 4 * 1024 * 1024;

class UniqueFd {
 public:
  explicit UniqueFd(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor; the errno of a failed close, or 0. A close is not
  // retried after EINTR: Linux has released the descriptor already.
  int reset() {
    if (fd_ < 0) return 0;
    const int fd = std::exchange(fd_, -1);
    if (!owned_) return 0;
    const int result = ::close(fd);
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
  bool owned_;
};

// Anything but a regular file may keep a write waiting: a pipe or a FIFO
// whose reader takes nothing, a terminal whose output is held. A descriptor
// that cannot be looked at counts as one that can.
bool canWait(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
}

class PosixOutputFile final : public BufferedOutputFile {
 public:
  PosixOutputFile(int fd, DescriptorEnd end, const StopRequests* stops = nullptr)
      : BufferedOutputFile(end == DescriptorEnd::SyncAndClose, stops),
        fd_(fd, end != DescriptorEnd::KeepOpen),
        canWait_(canWait(fd)),
        writeBack_(end != DescriptorEnd::KeepOpen) {}
  ~PosixOutputFile() override {
    if (fd_.valid()) (void)close();
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

 private:
  Written writeSome(std::string_view bytes) override {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written >= 0) {
      startWriteBack(static_cast<off_t>(written));
      return {static_cast<std::size_t>(written), std::nullopt};
    }
    if (errno == EINTR) return {0, std::nullopt};
    return {0, fileFailureFor(errno, FileOperation::Write)};
  }

  std::optional<FileFailure> syncStorage() override {
    if (syncRetrying(fd_.get())) return std::nullopt;
    return fileFailureFor(errno, FileOperation::Sync);
  }

  bool isOpen() const override { return fd_.valid(); }
  bool writesCanWait() const override { return canWait_; }

  std::optional<FileFailure> closeStorage() override {
    const int error = fd_.reset();
    if (error == 0) return std::nullopt;
    return fileFailureFor(error, FileOperation::Close);
  }

  // Once kWriteBackStep more bytes were written, asks the disk to start
  // writing them back, without waiting. Only a hint: the sync that follows
  // is what reports, so a refusal (a pipe, a file system without it) is
  // passed over, and after one the file asks no more.
  void startWriteBack(off_t written) {
    if (!writeBack_) return;
    written_ += written;
    if (written_ - writtenBack_ < kWriteBackStep) return;
    if (::sync_file_range(fd_.get(), writtenBack_, written_ - writtenBack_,
                          SYNC_FILE_RANGE_WRITE) != 0) {
      writeBack_ = false;
    }
    writtenBack_ = written_;
  }

  UniqueFd fd_;
  const bool canWait_;
  bool writeBack_;
  off_t written_ = 0;      // bytes written through this file
  off_t writtenBack_ = 0;  // of those, the ones the disk was asked to write back
};

// Every reader of the program keeps a buffer of its own, so each read is
// one system call into the caller's buffer.
class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, bool closeAtEnd, const StopRequests* stops)
      : fd_(fd, closeAtEnd), stops_(stops) {}

  ReadResult read(char* buffer, std::size_t capacity) override {
    for (;;) {
      // Before every read and after a signal: an endless or a silent input
      // never keeps a stop request waiting.
      if (stopPending(stops_)) return {0, stoppedFailure()};
      const ssize_t count = ::read(fd_.get(), buffer, capacity);
      if (count >= 0) return {static_cast<std::size_t>(count), std::nullopt};
      if (errno != EINTR) return {0, fileFailureFor(errno, FileOperation::Read)};
    }
  }

 private:
  UniqueFd fd_;
  const StopRequests* const stops_;
};

constexpr int kPrivateAttempts = 8;

// The process that holds a flock(2) lock on the file `status` describes, from
// /proc/locks; 0 when none is found there. A stacked file system (overlayfs)
// tells the lock under the device of the layer below: there the one lock
// on a file of that inode number is taken.
long lockHolder(const struct stat& status) {
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return 0;
  char line[256];
  long holder = 0;
  long byInode = 0;
  int inodeMatches = 0;
  while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16];
    long pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long inode = 0;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"
    if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor, &inode) != 5 ||
        std::strcmp(kind, "FLOCK") != 0 || inode != status.st_ino) {
      continue;
    }
    if (major == ::major(status.st_dev) && minor == ::minor(status.st_dev)) holder = pid;
    byInode = pid;
    ++inodeMatches;
  }
  std::fclose(locks);
  return holder != 0 ? holder : inodeMatches == 1 ? byInode : 0;
}

// What is in the way of a private file at `path`: nothing, a name to
// remove, or the refusal to give.
struct InTheWay {
  bool remove = false;
  std::optional<FileFailure> refusal;
};

InTheWay inTheWay(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return {false, fileFailureFor(errno, FileOperation::Create)};
  }
  if (S_ISDIR(status.st_mode)) return {false, fileFailureFor(EISDIR, FileOperation::Create)};
  if (!S_ISREG(status.st_mode)) return {true, std::nullopt};
  // A regular file: held by a live run, or left by one that ended. It is
  // opened only to try the lock, for reading, without following a link.
  const UniqueFd fd(openRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != status.st_ino ||
      opened.st_dev != status.st_dev) {
    return {true, std::nullopt};  // changed meanwhile: look again
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return {true, std::nullopt};
  if (errno != EWOULDBLOCK) return {false, fileFailureFor(errno, FileOperation::Create)};
  const long holder = lockHolder(opened);
  return {false, FileFailure{FatalError::PathFileAccessError,
                             holder > 0 ? "being written by another velna, process " +
                                              std::to_string(holder)
                                        : std::string("being written by another velna")}};
}

class DescriptorHold final : public FileHold {
 public:
  explicit DescriptorHold(int fd) : fd_(fd) {}

 private:
  UniqueFd fd_;
};

// A name with a NUL byte would silently name a shorter file.
std::optional<FileFailure> checkName(const std::string& outside) {
  if (outside.find('\0') != std::string::npos) {
    return FileFailure{FatalError::BadFileName, "name holds a NUL character"};
  }
  return std::nullopt;
}

// How many links a chain may hold, as the kernel's own limit (MAXSYMLINKS).
constexpr int kLinkHops = 40;

// Where a chain of symbolic links that starts at `path` ends: the first name
// in it that is no link (it may not exist), or the errno that ended the
// walk (ELOOP for a chain that is too long or leads round).
struct LinkEnd {
  std::string path;
  int error = 0;
  // What the walk found at `path`: the file there, or that nothing is.
  std::optional<struct stat> found = std::nullopt;
  bool missing = false;
};

LinkEnd linkEnd(std::string path) {
  for (int hop = 0; hop <= kLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      const bool missing = errno == ENOENT || errno == ENOTDIR;
      return {std::move(path), 0, std::nullopt, missing};
    }
    if (!S_ISLNK(status.st_mode)) return {std::move(path), 0, status};
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // No link any more (gone, or another file in its place): look again.
    if (length < 0 && (errno == EINVAL || errno == ENOENT)) continue;
    if (length < 0) return {std::move(path), errno};
    // Grown since the lstat: look again.
    if (static_cast<std::size_t>(length) == target.size()) continue;
    target.resize(static_cast<std::size_t>(length));
    // A relative target is read from the link's directory.
    const std::size_t slash = path.rfind('/');
    if (!target.starts_with('/') && slash != std::string::npos) {
      target.insert(0, path, 0, slash + 1);
    }
    path = std::move(target);
  }
  return {std::move(path), ELOOP};
}

// A missing file is FileNotFound only where its directory exists; a missing
// directory is PathNotFound.
FileFailure openFailureFor(int error, const std::string& outside) {
  struct stat status {};
  if (error == ENOENT && ::stat(directoryOf(outside).c_str(), &status) != 0) {
    return FileFailure{FatalError::PathNotFound, "no such directory"};
  }
  return fileFailureFor(error, FileOperation::OpenForReading);
}

// Whether the walk of a name's links ended where an open of the name went:
// at the file `reached`, or, when the open found nothing, at a name where
// nothing is. Otherwise the name changed between the two.
bool walkReached(const LinkEnd& end, const struct stat* reached) {
  if (!end.found) return reached == nullptr && end.missing;
  return reached != nullptr && end.found->st_dev == reached->st_dev &&
         end.found->st_ino == reached->st_ino;
}

// How often a probe looks again at a name that changed while it looked.
constexpr int kProbeAttempts = 8;

}  // namespace

PosixFileSystem::PosixFileSystem(TextCodec codec, const StopRequests* stops)
    : codec_(std::move(codec)), stops_(stops) {
  ignoreFileSizeSignal();
}

Opened<OutputFile> PosixFileSystem::create(const std::string& path) {
  const std::string outside = codec_.toOutside(path);
  if (std::optional<FileFailure> failure = checkName(outside)) return {nullptr, failure};
  const int fd = openWithoutWaiting(outside, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCreateMode);
  if (fd < 0) return {nullptr, fileFailureFor(errno, FileOperation::Create)};
  return {std::make_unique<PosixOutputFile>(fd, DescriptorEnd::Close, stops_), std::nullopt};
}

PrivateFile PosixFileSystem::createPrivate(const std::string& path) {
  const std::string outside = codec_.toOutside(path);
  if (std::optional<FileFailure> failure = checkName(outside)) return {nullptr, nullptr, failure};
  for (int attempt = 0; attempt < kPrivateAttempts; ++attempt) {
    const int fd = openRetrying(outside, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                kCreateMode);
    if (fd >= 0) {
      UniqueFd file(fd);
      // The hold is a descriptor of its own on the same open file, so that
      // it keeps the lock when the file's descriptor is closed.
      const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (held < 0) return {nullptr, nullptr, fileFailureFor(errno, FileOperation::Create)};
      auto hold = std::make_unique<DescriptorHold>(held);
      struct stat named {};
      struct stat created {};
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &created) != 0 ||
          ::lstat(outside.c_str(), &named) != 0 || named.st_ino != created.st_ino ||
          named.st_dev != created.st_dev) {
        continue;  // taken or replaced before it was held: start again
      }
      return {std::make_unique<PosixOutputFile>(file.release(), DescriptorEnd::Close, stops_),
              std::move(hold), std::nullopt};
    }
    if (errno != EEXIST) return {nullptr, nullptr, fileFailureFor(errno, FileOperation::Create)};
    InTheWay way = inTheWay(outside);
    if (way.refusal) {
      way.refusal->name = path;  // the temporary itself is in the way
      return {nullptr, nullptr, way.refusal};
    }
    if (way.remove && ::unlink(outside.c_str()) != 0 && errno != ENOENT) {
      return {nullptr, nullptr, fileFailureFor(errno, FileOperation::Create)};
    }
  }
  return {nullptr, nullptr, fileFailureFor(EEXIST, FileOperation::Create)};
}

Opened<InputFile> PosixFileSystem::openForReading(const std::string& path) {
  const std::string outside = codec_.toOutside(path);
  if (std::optional<FileFailure> failure = checkName(outside)) return {nullptr, failure};
  // Never waiting in the open, for a FIFO's writer or a device.
  const int fd = openWithoutWaiting(outside, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {nullptr, openFailureFor(errno, outside)};
  auto file = std::make_unique<PosixInputFile>(fd, true, stops_);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {nullptr, fileFailureFor(errno, FileOperation::OpenForReading)};
  if (S_ISDIR(status.st_mode)) {
    return {nullptr, fileFailureFor(EISDIR, FileOperation::OpenForReading)};
  }
  if (!S_ISREG(status.st_mode)) {
    return {nullptr, FileFailure{FatalError::PathFileAccessError,
                                 S_ISFIFO(status.st_mode) ? "a FIFO, not a regular file"
                                                          : "a device, not a regular file"}};
  }
  return {std::move(file), std::nullopt};
}

FileSystem::Probe PosixFileSystem::probeForWriting(const std::string& path) {
  const std::string outside = codec_.toOutside(path);
  if (std::optional<FileFailure> failure = checkName(outside)) return {false, failure};
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    const LinkEnd end = linkEnd(outside);
    if (end.error == ELOOP) {
      return {true, FileFailure{FatalError::PathFileAccessError,
                                "symbolic links that lead round or too far"}};
    }
    if (end.error != 0) return {true, fileFailureFor(end.error, FileOperation::Create)};
    // The system follows the links itself, with its protections: a link
    // it refuses to follow (another user's, in a shared sticky directory)
    // is refused here, whatever the walk above read.
    const UniqueFd fd(openRetrying(outside, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int openError = fd.valid() ? 0 : errno;
    struct stat reached {};
    if (fd.valid() && ::fstat(fd.get(), &reached) != 0) {
      return {true, fileFailureFor(errno, FileOperation::Create)};
    }
    if (!fd.valid() && openError != ENOENT && openError != ENOTDIR) {
      return {true, fileFailureFor(openError, FileOperation::Create)};
    }
    if (!walkReached(end, fd.valid() ? &reached : nullptr)) continue;  // it changed: again
    std::string target;
    if (end.path != outside) {
      // The target is named inside as the rest: it must come back unchanged.
      const std::optional<std::string> inside = codec_.toShiftJis(end.path);
      if (!inside || codec_.toOutside(*inside) != end.path) {
        return {true, FileFailure{FatalError::BadFileName,
                                  "a link to a name that has no Shift-JIS form"}};
      }
      target = *inside;
    }
    if (!fd.valid()) return {false, std::nullopt, false, std::move(target)};
    return {true, std::nullopt, !S_ISREG(reached.st_mode), std::move(target),
            {static_cast<unsigned long long>(reached.st_dev),
             static_cast<unsigned long long>(reached.st_ino)}};
  }
  return {true, FileFailure{FatalError::PathFileAccessError,
                            "changed by another program each time it was looked at"}};
}

std::optional<FileFailure> PosixFileSystem::rename(const std::string& from,
                                                   const std::string& to) {
  const std::string outsideFrom = codec_.toOutside(from);
  const std::string outsideTo = codec_.toOutside(to);
  if (std::optional<FileFailure> failure = checkName(outsideFrom)) return failure;
  if (std::optional<FileFailure> failure = checkName(outsideTo)) return failure;
  // The new file takes the permissions of a file of the user's own that it
  // replaces, less the set-user-ID, set-group-ID and sticky bits; another
  // user's file (planted in a shared directory) gives it nothing. Where that
  // cannot be done it keeps those it was created with. The temporary is
  // never reached through a link here.
  struct stat replaced {};
  if (::lstat(outsideTo.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
      replaced.st_uid == ::geteuid()) {
    (void)::fchmodat(AT_FDCWD, outsideFrom.c_str(), replaced.st_mode & 0777, AT_SYMLINK_NOFOLLOW);
  }
  if (::rename(outsideFrom.c_str(), outsideTo.c_str()) != 0) {
    return fileFailureFor(errno, FileOperation::Rename);
  }
  return std::nullopt;
}

std::optional<FileFailure> PosixFileSystem::remove(const std::string& path) {
  const std::string outside = codec_.toOutside(path);
  if (std::optional<FileFailure> failure = checkName(outside)) return failure;
  if (::unlink(outside.c_str()) != 0) return fileFailureFor(errno, FileOperation::Create);
  return std::nullopt;
}

Listed PosixFileSystem::namesBeside(const std::string& path) {
  // No byte of a Shift-JIS character is a '/'.
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string outside = directory.empty() ? "." : codec_.toOutside(directory);
  if (std::optional<FileFailure> failure = checkName(outside)) return {{}, failure};
  const std::unique_ptr<DIR, int (*)(DIR*)> opened(::opendir(outside.c_str()), ::closedir);
  if (opened == nullptr) return {{}, fileFailureFor(errno, FileOperation::OpenForReading)};
  Listed listed;
  errno = 0;
  while (const dirent* entry = ::readdir(opened.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const std::optional<std::string> inside = codec_.toShiftJis(name)) {
      listed.names.push_back(directory + *inside);
    }
    errno = 0;
  }
  if (errno != 0) return {{}, fileFailureFor(errno, FileOperation::OpenForReading)};
  return listed;
}

std::optional<FileFailure> PosixFileSystem::syncDirectoryOf(const std::string& path) {
  const std::string directory = directoryOf(codec_.toOutside(path));
  if (std::optional<FileFailure> failure = checkName(directory)) return failure;
  const UniqueFd fd(openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || !syncRetrying(fd.get())) return fileFailureFor(errno, FileOperation::Sync);
  return std::nullopt;
}

int openRetrying(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int openWithoutWaiting(const std::string& path, int flags, mode_t mode) {
  const int fd = openRetrying(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return fd;
  // Reads and writes wait as usual once it is open.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool syncRetrying(int fd) {
  for (;;) {
    if (::fsync(fd) == 0 || errno == EINVAL) return true;
    if (errno != EINTR) return false;
  }
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

FileFailure fileFailureFor(int error, FileOperation operation) {
  const MissingFile missing =
      operation == FileOperation::OpenForReading ? MissingFile::NotFound : MissingFile::PathNotFound;
  return FileFailure{osFailureKind(error, missing), osReason(error)};
}

std::unique_ptr<OutputFile> outputFileOn(int fd, DescriptorEnd end, const StopRequests* stops) {
  return std::make_unique<PosixOutputFile>(fd, end, stops);
}

std::unique_ptr<InputFile> inputFileOn(int fd, bool closeAtEnd, const StopRequests* stops) {
  return std::make_unique<PosixInputFile>(fd, closeAtEnd, stops);
}

void ignoreFileSizeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace velna
