#include "base/files/replaced_file.h"

#include <algorithm>
#include <utility>

namespace velna {

namespace {
constexpr std::string_view kPartialSuffix = ".part";
const FileFailure kNotWrittenToItsEnd{FatalError::PathFileAccessError, "not written to its end"};
const FileFailure kMoved{FatalError::PathFileAccessError,
                         "changed by another program while it was written; not replaced"};

// The file a rename of a new file for `path` replaces, as `probe` found it:
// where a link leads, except that a device or a FIFO is written through it.
std::string finalNameOf(const std::string& path, const FileSystem::Probe& probe) {
  return probe.target.empty() || probe.special ? path : probe.target;
}

// The directory a name lies in, for syncing each directory once: the bytes
// before the last '/', which no Shift-JIS byte of a character is. (Read
// through std::filesystem the name would be taken in the system's code page,
// where a Shift-JIS character's second byte may be a backslash.) Where
// directories are not synced, a grouping by this part is harmless.
std::string directoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

std::string partialName(const std::string& finalName) {
  return finalName + std::string(kPartialSuffix);
}

std::string partialNameFor(FileSystem& files, const std::string& path) {
  return partialName(finalNameOf(path, files.probeForWriting(path)));
}

struct ReplacedFile::State {
  bool closed = false;
  bool failed = false;  // some call on it failed, the close included
};

// Notes in its state whether every call succeeded up to the close, and
// syncs a temporary at its close unless its writer just did.
class ReplacedFile::Output final : public OutputFile {
 public:
  Output(std::unique_ptr<OutputFile> inner, std::shared_ptr<State> state, bool syncAtClose)
      : inner_(std::move(inner)), state_(std::move(state)), syncAtClose_(syncAtClose) {}
  std::optional<FileFailure> append(std::string_view bytes) override {
    unsynced_ = true;
    return noted(inner_->append(bytes));
  }
  std::optional<FileFailure> flush() override { return noted(inner_->flush()); }
  std::optional<FileFailure> sync() override {
    std::optional<FileFailure> failure = noted(inner_->sync());
    if (!failure) unsynced_ = false;
    return failure;
  }
  std::size_t gatherSize() const override { return inner_->gatherSize(); }
  std::optional<FileFailure> close() override;

 private:
  std::optional<FileFailure> noted(std::optional<FileFailure> failure);

  const std::unique_ptr<OutputFile> inner_;
  const std::shared_ptr<State> state_;
  const bool syncAtClose_;
  bool unsynced_ = true;  // a new file is synced at least once
};

std::optional<FileFailure> ReplacedFile::Output::noted(std::optional<FileFailure> failure) {
  state_->failed = state_->failed || failure.has_value();
  return failure;
}

std::optional<FileFailure> ReplacedFile::Output::close() {
  if (state_->closed) return std::nullopt;
  // After a failure the file is never put in place whole; its close only
  // releases it.
  std::optional<FileFailure> failure;
  if (syncAtClose_ && unsynced_ && !state_->failed) failure = noted(inner_->sync());
  std::optional<FileFailure> closed = noted(inner_->close());
  state_->closed = true;
  return failure ? failure : closed;
}

ReplacedFile::ReplacedFile(FileSystem& files, std::string path)
    : files_(files), path_(std::move(path)), final_(path_) {}

ReplacedFile::~ReplacedFile() { dropTemporary(); }

std::optional<FileFailure> ReplacedFile::prepare() {
  const FileSystem::Probe probe = files_.probeForWriting(path_);
  if (probe.failure) return probe.failure;
  inPlace_ = probe.special;
  final_ = finalNameOf(path_, probe);
  temporary_ = partialName(final_);
  note(probe);
  return std::nullopt;
}

void ReplacedFile::note(const FileSystem::Probe& probe) {
  existed_ = probe.exists && !probe.special;
  identity_ = probe.identity;
}

std::optional<FileFailure> ReplacedFile::unmoved(bool settle) {
  const FileSystem::Probe probe = files_.probeForWriting(path_);
  if (probe.failure) return probe.failure;
  if (finalNameOf(path_, probe) != final_ || probe.special != inPlace_) return kMoved;
  if (settle) {
    note(probe);
    return std::nullopt;
  }
  // Nothing there any more is nothing to lose; anything else must be the
  // file that was there when the temporary was taken.
  if (probe.exists && (!existed_ || probe.identity != identity_)) return kMoved;
  return std::nullopt;
}

const std::string& ReplacedFile::written() const { return inPlace_ ? path_ : temporary_; }

ReplacedFile::Created ReplacedFile::create() {
  std::unique_ptr<OutputFile> file;
  if (inPlace_) {
    Opened<OutputFile> opened = files_.create(path_);
    if (opened.failure) return {nullptr, opened.failure, path_};
    file = std::move(opened.file);
  } else {
    PrivateFile created = files_.createPrivate(temporary_);
    if (created.failure) {
      // Told under the name given, unless the temporary itself is in the way.
      const bool inTheWay = !created.failure->name.empty();
      return {nullptr, created.failure, inTheWay ? temporary_ : path_};
    }
    hold_ = std::move(created.hold);
    file = std::move(created.file);
    // Held now: no other writer of this file goes on, so what stands under
    // the name is settled here, and it must still be where prepare found it.
    if (std::optional<FileFailure> moved = unmoved(true)) {
      file.reset();
      dropTemporary();
      return {nullptr, moved, path_};
    }
  }
  state_ = std::make_shared<State>();
  return {std::make_unique<Output>(std::move(file), state_, !inPlace_), std::nullopt, {}};
}

void ReplacedFile::keep() {
  hold_.reset();
}

bool ReplacedFile::complete() const { return state_ && state_->closed && !state_->failed; }

void ReplacedFile::dropTemporary() {
  if (hold_ == nullptr) return;
  // Removed while still held, so that it is never another run's file; a
  // failure leaves a file for the next run to remove.
  (void)files_.remove(temporary_);
  hold_.reset();
}

std::optional<ReplacedFile::PlacingFailure> ReplacedFile::putInPlace(
    const std::vector<ReplacedFile*>& files, Writing writing) {
  if (files.empty()) return std::nullopt;
  if (writing == Writing::Complete) {
    for (const ReplacedFile* file : files) {
      if (!file->complete()) {
        return PlacingFailure{file, "replacing " + file->path_ + ": " + kNotWrittenToItsEnd.reason,
                              kNotWrittenToItsEnd};
      }
    }
  }
  FileSystem& system = files.front()->files_;
  std::vector<std::string> directories;  // those a rename was made in
  for (ReplacedFile* file : files) {
    if (file->inPlace_ || file->renamed_) continue;
    if (std::optional<FileFailure> moved = file->unmoved(false)) {
      return PlacingFailure{file, "replacing " + file->path_ + ": " + moved->reason, *moved};
    }
    const bool keeping = !file->kept_.empty() && system.probeForWriting(file->path_).exists;
    if (keeping) {
      if (std::optional<FileFailure> failure = system.rename(file->final_, file->kept_)) {
        return PlacingFailure{
            file, "keeping " + file->final_ + " as " + file->kept_ + ": " + failure->reason,
            *failure};
      }
    }
    if (std::optional<FileFailure> failure = system.rename(file->temporary_, file->final_)) {
      if (keeping) (void)system.rename(file->kept_, file->final_);
      return PlacingFailure{file, "renaming " + file->temporary_ + ": " + failure->reason,
                            *failure};
    }
    file->renamed_ = true;
    file->hold_.reset();
    directories.push_back(directoryPart(file->final_));
  }
  std::vector<std::string> synced;
  for (const ReplacedFile* file : files) {
    const std::string directory = directoryPart(file->final_);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end() ||
        std::find(synced.begin(), synced.end(), directory) != synced.end()) {
      continue;
    }
    synced.push_back(directory);
    if (std::optional<FileFailure> failure = system.syncDirectoryOf(file->final_)) {
      return PlacingFailure{
          file, "syncing the directory of " + file->final_ + ": " + failure->reason, *failure};
    }
  }
  return std::nullopt;
}

}  // namespace velna
