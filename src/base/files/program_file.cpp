#include "base/files/program_file.h"

#include <algorithm>
#include <utility>

namespace velna {

ProgramFile::ProgramFile(FileSystem& files, ProgramEnd& end)
    : files_(files), end_(end) {}

ProgramFile::~ProgramFile() {
  // Every ending path closes the file before this runs; a file still open
  // here is closed on a best-effort basis, since a destructor cannot report.
  (void)release();
}

std::optional<FileFailure> ProgramFile::release() {
  if (file_ == nullptr) return std::nullopt;
  const std::optional<FileFailure> failure = handOver();
  std::unique_ptr<OutputFile> file = std::move(file_);
  gathered_.clear();
  next_ = room_ = gathered_.data();
  end_.registerClosed(*this);
  const std::optional<FileFailure> closed = file->close();
  return failure ? failure : closed;
}

std::optional<FileFailure> ProgramFile::handOver() {
  const std::size_t count = static_cast<std::size_t>(next_ - gathered_.data());
  if (count == 0) return std::nullopt;
  next_ = gathered_.data();
  return file_->append(std::string_view(gathered_.data(), count));
}

void ProgramFile::create(const std::string& path, const std::string& shownName) {
  close();
  Opened<OutputFile> opened = files_.create(path);
  if (opened.failure) {
    end_.fatalError(opened.failure->kind, "creating " + (shownName.empty() ? path : shownName) +
                                              ": " + opened.failure->reason);
  }
  adopt(std::move(opened.file), path);
}

void ProgramFile::adopt(std::unique_ptr<OutputFile> file, const std::string& path) {
  close();
  file_ = std::move(file);
  path_ = path;
  gathered_.assign(file_->gatherSize(), '\0');
  next_ = gathered_.data();
  room_ = gathered_.data() + gathered_.size();
  end_.registerOpen(*this);
}

void ProgramFile::appendDirectly(std::string_view bytes) {
  // The room is filled first: the file gets whole buffers, so that it writes
  // them out when it would have written its own.
  const std::size_t room = std::min(static_cast<std::size_t>(room_ - next_), bytes.size());
  next_ = std::copy_n(bytes.data(), room, next_);
  bytes.remove_prefix(room);
  if (std::optional<FileFailure> failure = handOver()) failAppend(*failure);
  if (bytes.size() <= gathered_.size()) {
    next_ = std::copy(bytes.begin(), bytes.end(), next_);
  } else if (std::optional<FileFailure> failure = file_->append(bytes)) {
    failAppend(*failure);
  }
}

void ProgramFile::failAppend(const FileFailure& failure) {
  // Closing it again through the program end would only fail once more.
  (void)release();
  end_.fatalError(failure.kind, "writing " + path_ + ": " + failure.reason);
}

std::optional<FileFailure> ProgramFile::finish() {
  if (file_ == nullptr) return std::nullopt;
  failedDoing_ = "writing";
  std::optional<FileFailure> failure = handOver();
  if (!failure) failure = file_->flush();
  if (!failure) {
    failedDoing_ = "syncing";
    failure = file_->sync();
  }
  std::optional<FileFailure> closed = release();
  if (!failure && closed) failedDoing_ = "closing";
  return failure ? failure : closed;
}

std::string ProgramFile::failureLocation(const FileFailure& failure) const {
  return failedDoing_ + " " + path_ + ": " + failure.reason;
}

void ProgramFile::close() {
  if (std::optional<FileFailure> failure = release()) {
    end_.fatalError(failure->kind, "closing " + path_ + ": " + failure->reason);
  }
}

}  // namespace velna
