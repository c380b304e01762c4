// The raw copy of everything a backup reads: NAME.VEL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/files/program_file.h"

namespace velna {

class CaptureFile {
 public:
  // `files` must outlive this object.
  explicit CaptureFile(FileSystem& files) : file_(files) {}
  // Creates or empties the file; returns a refusal (reported under
  // `shownName` when given, see ProgramFile::create).
  [[nodiscard]] std::optional<FileIoFailure> create(const std::string& path,
                                                    const std::string& shownName = {}) {
    return file_.create(path, shownName);
  }
  // Appends the characters unchanged; a failure (a full disk) is kept.
  void append(std::string_view text) { file_.append(text); }
  void close() { file_.close(); }
  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  // The first failure of a write or the close (ProgramFile::failure).
  [[nodiscard]] const std::optional<FileIoFailure>& failure() const { return file_.failure(); }
  // The file underneath, for finishing it (ProgramFile::finish).
  [[nodiscard]] ProgramFile& file() { return file_; }

 private:
  ProgramFile file_;
};

}  // namespace velna
