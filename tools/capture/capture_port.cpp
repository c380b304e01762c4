#include "capture/capture_port.h"

#include <cstring>
#include <utility>

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

CapturePort::CapturePort(InputFile& capture, std::string name, ProgramEnd& end)
    : capture_(capture), name_(std::move(name)), end_(end), buffer_(kBufferSize) {}

std::string CapturePort::readChars(int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += take(1);
  return result;
}

std::size_t CapturePort::nextPosition() const { return handedEnd_ - atHand().size(); }

std::string_view CapturePort::unread() const {
  if (exhausted_) return {};
  const std::size_t start = nextPosition();
  return {buffer_.data() + start, filled_ - start};
}

std::uint64_t CapturePort::consumed() const { return fileBytes_ - unread().size(); }

void CapturePort::recordUpTo(std::size_t position) {
  if (tape_ != nullptr && position > recorded_) {
    tape_->append(std::string_view(buffer_.data() + recorded_, position - recorded_));
  }
  recorded_ = position;
}

void CapturePort::recordTaken() { recordUpTo(nextPosition()); }

void CapturePort::refill(std::size_t count) {
  // What was read of this buffer goes to the tape before the buffer moves.
  recordUpTo(nextPosition());
  const std::size_t start = fill(nextPosition(), count);
  recorded_ = start;
  handedEnd_ = filled_;
  setAtHand({buffer_.data() + start, handedEnd_ - start});
}

std::size_t CapturePort::fill(std::size_t start, std::size_t count) {
  if (filled_ - start >= count) return start;
  // What is left moves to the front; the file fills the rest.
  const std::size_t left = filled_ - start;
  if (left > 0) std::memmove(buffer_.data(), buffer_.data() + start, left);
  filled_ = left;
  // Right at once, for a read below that ends the program.
  handedEnd_ = left;
  recorded_ = 0;
  setAtHand({buffer_.data(), left});
  while (filled_ < count) {
    InputFile::ReadResult got = capture_.read(buffer_.data() + filled_, buffer_.size() - filled_);
    if (got.failure) {
      end_.fatalError(got.failure->kind, "reading " + name_ + ": " + got.failure->reason);
    }
    if (got.count == 0) {
      exhausted_ = true;
      waitedFor_ = static_cast<int>(count);
      // Half a token: read, though never handed over.
      if (tape_ != nullptr && filled_ > 0) tape_->append(std::string_view(buffer_.data(), filled_));
      end_.endProgram();
    }
    filled_ += got.count;
    fileBytes_ += got.count;
  }
  return 0;
}

}  // namespace velna::tools
