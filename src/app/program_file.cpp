#include "app/program_file.h"

namespace velna {

ProgramFile::ProgramFile(FileSystem& files, ProgramEnd& end)
    : files_(files), end_(end) {}

ProgramFile::~ProgramFile() {
  // Every ending path closes the file before this runs; a file still open
  // here is closed on a best-effort basis, since a destructor cannot report.
  if (file_ == nullptr) return;
  end_.registerClosed(*this);
  (void)file_->close();
}

void ProgramFile::create(const std::string& path) {
  close();
  Opened<OutputFile> opened = files_.create(path);
  if (opened.failure) {
    end_.fatalError(opened.failure->kind,
                    "creating " + path + ": " + opened.failure->reason);
  }
  file_ = std::move(opened.file);
  path_ = path;
  end_.registerOpen(*this);
}

void ProgramFile::append(std::string_view bytes) {
  if (std::optional<FileFailure> failure = file_->append(bytes)) {
    end_.fatalError(failure->kind, "writing " + path_ + ": " + failure->reason);
  }
}

void ProgramFile::close() {
  if (file_ == nullptr) return;
  std::unique_ptr<OutputFile> file = std::move(file_);
  end_.registerClosed(*this);
  if (std::optional<FileFailure> failure = file->close()) {
    end_.fatalError(failure->kind, "closing " + path_ + ": " + failure->reason);
  }
}

}  // namespace velna
