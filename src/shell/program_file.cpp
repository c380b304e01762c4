#include "shell/program_file.h"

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
  std::unique_ptr<OutputFile> file = std::move(file_);
  end_.registerClosed(*this);
  return file->close();
}

void ProgramFile::create(const std::string& path, const std::string& shownName) {
  close();
  Opened<OutputFile> opened = files_.create(path);
  if (opened.failure) {
    end_.fatalError(opened.failure->kind, "creating " + (shownName.empty() ? path : shownName) +
                                              ": " + opened.failure->reason);
  }
  file_ = std::move(opened.file);
  path_ = path;
  end_.registerOpen(*this);
}

void ProgramFile::append(std::string_view bytes) {
  if (std::optional<FileFailure> failure = file_->append(bytes)) {
    // Closing it again through the program end would only fail once more.
    (void)release();
    end_.fatalError(failure->kind, "writing " + path_ + ": " + failure->reason);
  }
}

std::optional<FileFailure> ProgramFile::finish() {
  if (file_ == nullptr) return std::nullopt;
  std::optional<FileFailure> failure = file_->sync();
  std::optional<FileFailure> closed = release();
  return failure ? failure : closed;
}

std::string ProgramFile::failureLocation(const FileFailure& failure) const {
  return "writing " + path_ + ": " + failure.reason;
}

void ProgramFile::close() {
  if (std::optional<FileFailure> failure = release()) {
    end_.fatalError(failure->kind, "closing " + path_ + ": " + failure->reason);
  }
}

}  // namespace velna
