#include "base/files/program_file.h"

#include <algorithm>
#include <utility>

namespace velna {

ProgramFile::ProgramFile(FileSystem& files) : files_(files) {}

ProgramFile::~ProgramFile() {
  // Its owner closes or finishes the file before this runs; a file still
  // open here is closed on a best-effort basis, since a destructor cannot
  // report.
  (void)release();
}

std::optional<FileFailure> ProgramFile::release() {
  if (file_ == nullptr) return std::nullopt;
  const std::optional<FileFailure> failure = handOver();
  std::unique_ptr<OutputFile> file = std::move(file_);
  gathered_.clear();
  next_ = room_ = gathered_.data();
  const std::optional<FileFailure> closed = file->close();
  return failure ? failure : closed;
}

std::optional<FileFailure> ProgramFile::handOver() {
  const std::size_t count = static_cast<std::size_t>(next_ - gathered_.data());
  if (count == 0) return std::nullopt;
  next_ = gathered_.data();
  return file_->append(std::string_view(gathered_.data(), count));
}

void ProgramFile::keep(std::string doing, FileFailure failure) {
  if (!failure_) failure_ = FileIoFailure{std::move(doing), path_, std::move(failure)};
}

std::optional<FileIoFailure> ProgramFile::create(const std::string& path,
                                                 const std::string& shownName) {
  close();
  Opened<OutputFile> opened = files_.create(path);
  if (opened.failure) {
    return FileIoFailure{"creating", shownName.empty() ? path : shownName, *opened.failure};
  }
  adopt(std::move(opened.file), path);
  return std::nullopt;
}

void ProgramFile::adopt(std::unique_ptr<OutputFile> file, const std::string& path) {
  close();
  file_ = std::move(file);
  path_ = path;
  failure_.reset();
  gathered_.assign(file_->gatherSize(), '\0');
  next_ = gathered_.data();
  room_ = gathered_.data() + gathered_.size();
}

void ProgramFile::appendDirectly(std::string_view bytes) {
  if (file_ == nullptr) return;
  // The room is filled first: the file gets whole buffers, so that it writes
  // them out when it would have written its own.
  const std::size_t room = std::min(static_cast<std::size_t>(room_ - next_), bytes.size());
  next_ = std::copy_n(bytes.data(), room, next_);
  bytes.remove_prefix(room);
  std::optional<FileFailure> failure = handOver();
  if (!failure) {
    if (bytes.size() <= gathered_.size()) {
      next_ = std::copy(bytes.begin(), bytes.end(), next_);
      return;
    }
    failure = file_->append(bytes);
    if (!failure) return;
  }
  // Its close would only fail once more.
  (void)release();
  keep("writing", std::move(*failure));
}

std::optional<FileIoFailure> ProgramFile::finish() {
  if (file_ == nullptr) return std::nullopt;
  std::string doing = "writing";
  std::optional<FileFailure> failure = handOver();
  if (!failure) failure = file_->flush();
  if (!failure) {
    doing = "syncing";
    failure = file_->sync();
  }
  std::optional<FileFailure> closed = release();
  if (!failure && closed) {
    doing = "closing";
    failure = std::move(closed);
  }
  if (!failure) return std::nullopt;
  return FileIoFailure{std::move(doing), path_, std::move(*failure)};
}

void ProgramFile::close() {
  if (std::optional<FileFailure> failure = release()) keep("closing", std::move(*failure));
}

}  // namespace velna
