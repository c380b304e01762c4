// Lines of an input file read through a buffer: LF ends a line, a CR before
// it is dropped, a last line without LF counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/file_system.h"

namespace velna::tools {

class LineReader {
 public:
  // `file` must outlive the reader.
  explicit LineReader(InputFile& file);

  enum class Status { Line, End, Failure };
  // The next line into `line`. Failure: see failure().
  [[nodiscard]] Status next(std::string& line);
  [[nodiscard]] const std::optional<FileFailure>& failure() const { return failure_; }

 private:
  InputFile& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
  std::optional<FileFailure> failure_;
};

}  // namespace velna::tools
