// Where a RecordReader takes its characters from. The characters at hand are
// taken without a call; only when too few are at hand does the feed wait for
// more. Abstract so that a live port and a stored capture feed the same
// reader: the port hands over exactly what was asked for (nothing is taken
// from the receive buffer early, so the flow control sees every character
// still waiting), a stored capture a file buffer at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace velna {

// Thrown by CharacterFeed::take when the feed has ended. Only the receive
// loop reads from a feed, and it turns this into its result
// (receive_loop.h); it goes no further.
struct FeedEnded {};

class CharacterFeed {
 public:
  virtual ~CharacterFeed() = default;
  CharacterFeed(const CharacterFeed&) = delete;
  CharacterFeed& operator=(const CharacterFeed&) = delete;

  // Takes the next `count` characters (1 or 2), waiting for them as the feed
  // does. A feed that has ended (Refill::Ended) throws FeedEnded instead. The
  // view stays valid until the next take.
  [[nodiscard]] std::string_view take(std::size_t count) {
    if (static_cast<std::size_t>(end_ - next_) < count && refill(count) == Refill::Ended) {
      throw FeedEnded{};
    }
    const char* taken = next_;
    next_ += count;
    return {taken, count};
  }
  // The characters the next takes get without waiting: taken from the source
  // already (a stored capture's buffer). A feed that hands over only what was
  // asked for holds none between takes. Valid until the next take.
  [[nodiscard]] std::string_view held() const {
    return {next_, static_cast<std::size_t>(end_ - next_)};
  }
  // REQUIRES: count <= held().size(). Takes the next `count` characters of
  // those held; the view stays valid until the next take.
  [[nodiscard]] std::string_view takeHeld(std::size_t count) {
    const char* taken = next_;
    next_ += count;
    return {taken, count};
  }

 protected:
  CharacterFeed() = default;
  // What a refill did.
  enum class Refill {
    Filled,  // at least the characters asked for are at hand
    Ended,   // no more will come (a stored capture's end, or its owner's stop)
  };
  // REQUIRES: fewer than `count` characters at hand. Puts at least `count`
  // characters at hand through setAtHand, those still at hand first, and
  // returns Filled; or returns Ended. A feed that waits for its characters
  // (a live port) never ends: a failure there ends the program.
  [[nodiscard]] virtual Refill refill(std::size_t count) = 0;
  // The characters at hand, not taken yet.
  [[nodiscard]] std::string_view atHand() const { return held(); }
  // `characters` must stay valid until the next refill.
  void setAtHand(std::string_view characters) {
    next_ = characters.data();
    end_ = characters.data() + characters.size();
  }

 private:
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace velna
