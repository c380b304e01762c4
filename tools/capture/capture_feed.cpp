#include "capture/capture_feed.h"

#include <cstring>
#include <utility>

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

CaptureFeed::CaptureFeed(InputFile& capture, std::function<bool()> stopWanted)
    : capture_(capture), stopWanted_(std::move(stopWanted)), buffer_(kBufferSize) {}

std::size_t CaptureFeed::nextPosition() const { return handedEnd_ - atHand().size(); }

std::string_view CaptureFeed::unread() const {
  if (ending_ && ending_->kind == FeedEnding::Kind::EndOfCapture) return {};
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
  const std::optional<std::size_t> start = fill(nextPosition(), count);
  if (!start) return Refill::Ended;
  recorded_ = *start;
  handedEnd_ = filled_;
  setAtHand({buffer_.data() + *start, handedEnd_ - *start});
  return Refill::Filled;
}

std::optional<std::size_t> CaptureFeed::fill(std::size_t start, std::size_t count) {
  if (filled_ - start >= count) return start;
  // What is left moves to the front; the file fills the rest.
  const std::size_t left = filled_ - start;
  if (left > 0) std::memmove(buffer_.data(), buffer_.data() + start, left);
  filled_ = left;
  // Right at once, for a read below that ends the feed.
  handedEnd_ = left;
  recorded_ = 0;
  setAtHand({buffer_.data(), left});
  while (filled_ < count) {
    if (stopWanted_()) {
      ending_ = FeedEnding{FeedEnding::Kind::Stopped, std::nullopt};
      return std::nullopt;
    }
    InputFile::ReadResult got = capture_.read(buffer_.data() + filled_, buffer_.size() - filled_);
    if (got.failure) {
      ending_ = FeedEnding{FeedEnding::Kind::ReadFailure, std::move(got.failure)};
      return std::nullopt;
    }
    if (got.count == 0) {
      ending_ = FeedEnding{FeedEnding::Kind::EndOfCapture, std::nullopt};
      // Half a token: read, though never handed over.
      if (tape_ != nullptr && filled_ > 0) tape_->append(std::string_view(buffer_.data(), filled_));
      return std::nullopt;
    }
    filled_ += got.count;
    fileBytes_ += got.count;
  }
  return 0;
}

}  // namespace velna::tools
