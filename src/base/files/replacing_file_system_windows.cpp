#include "base/files/replacing_file_system.h"

#include <windows.h>

#include <utility>

#include "base/console/console_sjis.h"
#include "base/files/file_system_windows.h"

namespace velna {

namespace {

constexpr int kNameAttempts = 100;

// Where the name of a path starts: after its last separator ('\' or '/',
// never the second byte of a Shift-JIS character; UTF-8 has none) or its
// drive.
std::size_t nameStart(const std::string& path, bool shiftJis) {
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < path.size(); pos += shiftJis ? sjis::unitLength(path, pos) : 1) {
    if (path[pos] == '\\' || path[pos] == '/' || (pos == 1 && path[pos] == ':')) start = pos + 1;
  }
  return start;
}

// Removes a temporary; one that is gone already is no failure.
void removeQuietly(const std::string& path, const TextCodec& codec) {
  const WidePath wide = widePathOf(path, codec);
  if (!wide.refusal) ::DeleteFileW(wide.path.c_str());
}

}  // namespace

struct ReplacingFileSystem::Pending {
  std::string path;       // as given
  std::string temporary;  // where it is written
  std::unique_ptr<FileHold> hold;  // keeps the temporary's name to this run
  bool closed = false;    // closed without a failure
  bool done = false;      // renamed into place, or removed
};

namespace {

// Flushes the file to the disk at its close, and marks its entry closed
// once it is written and closed without any failure.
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
    std::optional<FileFailure> failure = failed_ ? std::nullopt : noted(inner_->sync());
    std::optional<FileFailure> closing = noted(inner_->close());
    if (!failure) failure = closing;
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
    if (pending->done) continue;
    pending->hold.reset();
    removeQuietly(pending->temporary, codec_);
  }
}

Opened<OutputFile> ReplacingFileSystem::create(const std::string& path) {
  const Probe probe = reader_.probeForWriting(path);
  if (probe.failure) return {nullptr, probe.failure};
  if (probe.special) return reader_.create(path);

  const std::size_t start = nameStart(path, !codec_.passThrough());
  const std::string stem = path.substr(0, start) + "." + path.substr(start) + ".tmp" +
                           std::to_string(::GetCurrentProcessId()) + "-";
  PrivateFile created;
  std::string temporary;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = stem + std::to_string(serial_++);
    created = reader_.createPrivate(temporary);
    // Another file system of this process may write the same name.
    if (!created.failure || created.failure->reason != kHeldByAnotherRun) break;
  }
  if (created.failure) return {nullptr, created.failure};

  auto pending = std::make_shared<Pending>(Pending{path, temporary, std::move(created.hold)});
  pending_.push_back(pending);
  auto closed = std::shared_ptr<bool>(pending, &pending->closed);
  return {std::make_unique<PendingFile>(std::move(created.file), std::move(closed)), std::nullopt};
}

std::optional<ReplacingFileSystem::CommitFailure> ReplacingFileSystem::commit() {
  for (const std::shared_ptr<Pending>& pending : pending_) {
    if (pending->done) continue;
    pending->done = true;
    if (!pending->closed) {
      pending->hold.reset();
      removeQuietly(pending->temporary, codec_);
      return CommitFailure{pending->path,
                           {FatalError::PathFileAccessError, "not written to its end"}};
    }
    // Written through: on the disk when it returns, as a directory sync
    // makes it on Linux.
    const std::optional<FileFailure> failure = reader_.rename(pending->temporary, pending->path);
    pending->hold.reset();
    if (failure) {
      removeQuietly(pending->temporary, codec_);
      return CommitFailure{pending->path, *failure};
    }
  }
  pending_.clear();
  return std::nullopt;
}

}  // namespace velna
