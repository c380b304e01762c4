/*
 * Splits an input file's bytes into lines through a buffer that next() refills once its last byte
 * is taken, so a line may span several reads.
 */
#include "common/line_reader.h"

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

std::string tooLongReason() {
  return "the line is longer than " + std::to_string(kLongestLine) + " bytes";
}

LineReader::LineReader(InputFile& file) : file_(file), buffer_(kBufferSize) {}

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (position_ == filled_) {
      if (atEnd_) break;
      InputFile::ReadResult got = file_.read(buffer_.data(), buffer_.size());
      if (got.failure) {
        failure_ = got.failure;
        return Status::Failure;
      }
      position_ = 0;
      filled_ = got.count;
      if (filled_ == 0) {
        atEnd_ = true;
        break;
      }
    }
    const char c = buffer_[position_++];
    // Counted at a line's first byte, so End leaves the number at the last line.
    if (!any) ++lineNumber_;
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line.size() > kLongestLine ? Status::TooLong : Status::Line;
    }
    // One byte beyond the bound may be the CR of a line end.
    if (line.size() > kLongestLine) {
      // Drops the rest of the buffer and bars further reads, so the next call gives End, not the
      // tail of this line.
      atEnd_ = true;
      position_ = filled_;
      return Status::TooLong;
    }
    line.push_back(c);
  }
  // An LF at the file's end opens no empty last line.
  if (!any) return Status::End;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLongestLine) return Status::TooLong;
  return Status::Line;
}

}  // namespace velna::tools
