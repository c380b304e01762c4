#include "capture/capture_port.h"

#include <utility>

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

CapturePort::CapturePort(InputFile& capture, std::string name, ProgramEnd& end)
    : capture_(capture), name_(std::move(name)), end_(end), buffer_(kBufferSize) {}

std::string CapturePort::readChars(int count) {
  std::string result;
  result.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    if (position_ == filled_ && !refill()) {
      exhausted_ = true;
      waitedFor_ = count;
      if (tape_) tape_->append(result);  // half a token: read, though not returned
      end_.endProgram();
    }
    result.push_back(buffer_[position_++]);
    ++consumed_;
  }
  if (tape_) tape_->append(result);
  return result;
}

bool CapturePort::refill() {
  InputFile::ReadResult got = capture_.read(buffer_.data(), buffer_.size());
  if (got.failure) {
    end_.fatalError(got.failure->kind, "reading " + name_ + ": " + got.failure->reason);
  }
  position_ = 0;
  filled_ = got.count;
  return filled_ > 0;
}

}  // namespace velna::tools
