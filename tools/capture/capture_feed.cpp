#include "capture/capture_feed.h"

#include <cstring>
#include <utility>

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

CaptureFeed::CaptureFeed(InputFile& capture, std::string name)
    : capture_(capture), name_(std::move(name)), buffer_(kBufferSize) {}

std::size_t CaptureFeed::nextPosition() const { return handedEnd_ - held().size(); }

std::string_view CaptureFeed::unread() const {
  if (ended_) return {};
  const std::size_t start = nextPosition();
  return {buffer_.data() + start, filled_ - start};
}

std::uint64_t CaptureFeed::consumed() const { return fileBytes_ - unread().size(); }

void CaptureFeed::recordUpTo(std::size_t position) {
  if (tape_ != nullptr && position > recorded_) {
    tape_->append(std::string_view(buffer_.data() + recorded_, position - recorded_));
  }
  recorded_ = position;
}

void CaptureFeed::recordTaken() { recordUpTo(nextPosition()); }

CharacterFeed::Refill CaptureFeed::refill(std::size_t count) {
  // What was read of this buffer goes to the tape before the buffer moves.
  recordUpTo(nextPosition());
  std::size_t start = nextPosition();
  if (Refill filled = fill(start, count); filled.kind != Refill::Kind::Filled) return filled;
  recorded_ = start;
  handedEnd_ = filled_;
  hold({buffer_.data() + start, handedEnd_ - start});
  return Refill::filled();
}

CharacterFeed::Refill CaptureFeed::fill(std::size_t& start, std::size_t count) {
  if (filled_ - start >= count) return Refill::filled();
  // What is left moves to the front; the file fills the rest.
  const std::size_t left = filled_ - start;
  if (left > 0) std::memmove(buffer_.data(), buffer_.data() + start, left);
  filled_ = left;
  // Right at once, for a read below that ends the feed.
  handedEnd_ = left;
  recorded_ = 0;
  hold({buffer_.data(), left});
  start = 0;
  while (filled_ < count) {
    InputFile::ReadResult got = capture_.read(buffer_.data() + filled_, buffer_.size() - filled_);
    if (got.failure) {
      return Refill::failed(FileIoFailure{"reading", name_, std::move(*got.failure)});
    }
    if (got.count == 0) {
      ended_ = true;
      // Half a token: read, though never handed over.
      if (tape_ != nullptr && filled_ > 0) tape_->append(std::string_view(buffer_.data(), filled_));
      return Refill::ended();
    }
    filled_ += got.count;
    fileBytes_ += got.count;
  }
  return Refill::filled();
}

}  // namespace velna::tools
