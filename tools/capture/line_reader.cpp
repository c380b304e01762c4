/*
 * Cuts a file into lines, one per call, over a buffer whose read position carries over from call
 * to call.
 */
#include "capture/line_reader.h"

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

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
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return Status::Line;
    }
    line.push_back(c);
  }
  // Tests any, not line.empty(): a blank line or a lone CR at the end is still a line, while "a\n"
  // gives one line and then End.
  if (!any) return Status::End;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Status::Line;
}

}  // namespace velna::tools
