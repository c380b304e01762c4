// Lines of an input file read through a buffer: LF ends a line, a CR before
// it is dropped, a last line without LF counts. A line longer than any text
// of the tools needs is refused as soon as its bound is passed, without
// reading the rest of it: memory stays within the buffer and the bound.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/files/file_system.h"

namespace velna::tools {

// The longest line taken, its CR and LF not counted.
inline constexpr std::size_t kLongestLine = 64 * 1024;

// The reason a refused line is given: "the line is longer than 65536 bytes".
[[nodiscard]] std::string tooLongReason();

class LineReader {
 public:
  // `file` must outlive the reader.
  explicit LineReader(InputFile& file);

  // Line: the next line is in `line`. End: no line is left. TooLong: the
  // line numbered lineNumber() passes kLongestLine; reading ends there.
  // Failure: see failure().
  enum class Status { Line, End, TooLong, Failure };
  [[nodiscard]] Status next(std::string& line);
  // The number of the line last returned or refused, from 1.
  [[nodiscard]] std::size_t lineNumber() const { return lineNumber_; }
  [[nodiscard]] const std::optional<FileFailure>& failure() const { return failure_; }

 private:
  InputFile& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  std::size_t lineNumber_ = 0;
  bool atEnd_ = false;
  std::optional<FileFailure> failure_;
};

}  // namespace velna::tools
