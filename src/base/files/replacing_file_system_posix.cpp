#include "base/files/replacing_file_system.h"

#include "base/files/file_system_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace velna {

namespace {

constexpr mode_t kCreateMode = 0666;
constexpr int kNameAttempts = 100;

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link names, or the path itself when it is none (or
// the link leads nowhere yet).
std::string followed(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// Syncs a directory, so that a rename in it survives a crash. File systems
// that cannot sync a directory say EINVAL; that is no failure.
std::optional<FileFailure> syncDirectory(const std::string& directory) {
  const int fd = openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fileFailureFor(errno, FileOperation::Rename);
  const bool synced = syncRetrying(fd);
  const int error = errno;
  ::close(fd);
  if (!synced) return fileFailureFor(error, FileOperation::Rename);
  return std::nullopt;
}

}  // namespace

struct ReplacingFileSystem::Pending {
  std::string path;       // as given
  std::string temporary;  // where it is written
  std::string final;      // where it goes
  bool closed = false;    // closed without a failure
  bool done = false;      // renamed into place, or removed
};

namespace {

// Marks its entry closed once the file is written and closed without any
// failure.
class PendingFile final : public OutputFile {
 public:
  PendingFile(std::unique_ptr<OutputFile> inner, std::shared_ptr<bool> closed)
      : inner_(std::move(inner)), closed_(std::move(closed)) {}
  std::optional<FileFailure> append(std::string_view bytes) override {
    return noted(inner_->append(bytes));
  }
  std::optional<FileFailure> flush() override { return noted(inner_->flush()); }
  std::optional<FileFailure> sync() override { return noted(inner_->sync()); }
  std::size_t gatherSize() const override { return inner_->gatherSize(); }
  std::optional<FileFailure> close() override {
    std::optional<FileFailure> failure = noted(inner_->close());
    if (!failed_) *closed_ = true;
    return failure;
  }

 private:
  std::optional<FileFailure> noted(std::optional<FileFailure> failure) {
    failed_ = failed_ || failure.has_value();
    return failure;
  }

  const std::unique_ptr<OutputFile> inner_;
  const std::shared_ptr<bool> closed_;
  bool failed_ = false;
};

}  // namespace

ReplacingFileSystem::ReplacingFileSystem(TextCodec codec, const StopRequests* stops)
    : codec_(codec), stops_(stops), reader_(std::move(codec), stops) {}

ReplacingFileSystem::~ReplacingFileSystem() {
  for (const std::shared_ptr<Pending>& pending : pending_) {
    if (!pending->done) ::unlink(pending->temporary.c_str());
  }
}

Opened<OutputFile> ReplacingFileSystem::create(const std::string& path) {
  const std::string outside = codec_.toOutside(path);
  if (outside.find('\0') != std::string::npos) {
    return {nullptr, FileFailure{FatalError::BadFileName, "name holds a NUL character"}};
  }
  const std::string final = followed(outside);
  struct stat status {};
  const bool exists = ::stat(final.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return {nullptr, fileFailureFor(errno, FileOperation::Create)};
  if (exists && S_ISDIR(status.st_mode)) {
    return {nullptr, fileFailureFor(EISDIR, FileOperation::Create)};
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A FIFO without a reader is refused at once, never waited for.
    const int fd = openWithoutWaiting(final, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCreateMode);
    if (fd < 0) return {nullptr, fileFailureFor(errno, FileOperation::Create)};
    return {outputFileOn(fd, DescriptorEnd::Close, stops_), std::nullopt};
  }
  if (exists && ::access(final.c_str(), W_OK) != 0) {
    return {nullptr, fileFailureFor(errno, FileOperation::Create)};
  }

  const std::string stem =
      directoryOf(final) + "/." + baseOf(final) + ".tmp" + std::to_string(::getpid()) + "-";
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporary = stem + std::to_string(serial_++);
    fd = openRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCreateMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return {nullptr, fileFailureFor(errno, FileOperation::Create)};
  // A replaced file keeps its permissions; a new one gets those of the umask.
  if (exists) (void)::fchmod(fd, status.st_mode & 07777);

  auto pending = std::make_shared<Pending>(Pending{path, temporary, final});
  pending_.push_back(pending);
  // The file holds only the flag it sets, so that it may outlive this object.
  auto closed = std::shared_ptr<bool>(pending, &pending->closed);
  return {std::make_unique<PendingFile>(outputFileOn(fd, DescriptorEnd::SyncAndClose, stops_),
                                        std::move(closed)),
          std::nullopt};
}

std::optional<ReplacingFileSystem::CommitFailure> ReplacingFileSystem::commit() {
  for (const std::shared_ptr<Pending>& pending : pending_) {
    if (pending->done) continue;
    pending->done = true;
    if (!pending->closed) {
      ::unlink(pending->temporary.c_str());
      return CommitFailure{pending->path,
                           {FatalError::PathFileAccessError, "not written to its end"}};
    }
    if (::rename(pending->temporary.c_str(), pending->final.c_str()) != 0) {
      const FileFailure failure = fileFailureFor(errno, FileOperation::Rename);
      ::unlink(pending->temporary.c_str());
      return CommitFailure{pending->path, failure};
    }
    if (std::optional<FileFailure> failure = syncDirectory(directoryOf(pending->final))) {
      return CommitFailure{pending->path, *failure};
    }
  }
  pending_.clear();
  return std::nullopt;
}

}  // namespace velna
