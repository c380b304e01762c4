// The raw copy of everything a backup reads: NAME.VEL.
#pragma once

#include <string>
#include <string_view>

#include "base/files/program_file.h"

namespace velna {

class CaptureFile {
 public:
  // `files` and `end` must outlive this object.
  CaptureFile(FileSystem& files, ProgramEnd& end) : file_(files, end) {}
  // Creates or empties the file; a refusal ends the program (reported under
  // `shownName` when given, see ProgramFile::create).
  void create(const std::string& path, const std::string& shownName = {}) {
    file_.create(path, shownName);
  }
  // Appends the characters unchanged; a full disk ends the program.
  void append(std::string_view text) { file_.append(text); }
  void close() { file_.close(); }
  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  // The file underneath, for finishing it (ProgramFile::finish).
  [[nodiscard]] ProgramFile& file() { return file_; }

 private:
  ProgramFile file_;
};

}  // namespace velna
