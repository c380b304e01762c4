// Where a RecordReader takes its characters from. The characters held are
// taken without a call; only when too few are held does the feed refill.
// Abstract so that a live port and a stored capture feed the same reader:
// the port hands over exactly what was asked for (nothing is taken from the
// receive buffer early, so the flow control sees every character still
// waiting), a stored capture a file buffer at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "backup/receive_failure.h"

namespace velna {

class CharacterFeed {
 public:
  // What a refill did, and so, once it did not fill, how the feed ended.
  struct Refill {
    enum class Kind {
      Filled,  // at least the characters asked for are held
      Ended,   // no more will come (a stored capture's end)
      Failed,  // `failure`: a read of the source, or the copy of what it gave
    };
    Kind kind = Kind::Filled;
    std::optional<ReceiveFailure> failure;  // Failed only

    [[nodiscard]] static Refill filled() { return {}; }
    [[nodiscard]] static Refill ended() { return {Kind::Ended, std::nullopt}; }
    [[nodiscard]] static Refill failed(ReceiveFailure failure) {
      return {Kind::Failed, std::move(failure)};
    }
  };

  virtual ~CharacterFeed() = default;
  CharacterFeed(const CharacterFeed&) = delete;
  CharacterFeed& operator=(const CharacterFeed&) = delete;

  // Takes the next `count` characters (1 or 2), waiting for them as the feed
  // does; none once the feed has ended (see ending). The view stays valid
  // until the next take.
  [[nodiscard]] std::optional<std::string_view> take(std::size_t count) {
    if (static_cast<std::size_t>(end_ - next_) < count && !refilled(count)) return std::nullopt;
    return takeHeld(count);
  }
  // The characters the next takes get without a refill: taken from the
  // source already (a stored capture's buffer). A feed that hands over only
  // what was asked for holds none between takes. Valid until the next take.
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
  // How the feed ended: the refill that did not fill; Filled while it has
  // not ended.
  [[nodiscard]] const Refill& ending() const { return ending_; }

 protected:
  CharacterFeed() = default;
  // REQUIRES: fewer than `count` characters held. Holds at least `count`
  // characters through hold, those still held first, and returns Filled; or
  // returns how the feed ended instead. A feed that waits for its
  // characters (a live port) does not end; it may fail.
  [[nodiscard]] virtual Refill refill(std::size_t count) = 0;
  // `characters` must stay valid until the next refill.
  void hold(std::string_view characters) {
    next_ = characters.data();
    end_ = characters.data() + characters.size();
  }

 private:
  [[nodiscard]] bool refilled(std::size_t count) {
    Refill result = refill(count);
    if (result.kind == Refill::Kind::Filled) return true;
    ending_ = std::move(result);
    return false;
  }

  const char* next_ = nullptr;
  const char* end_ = nullptr;
  Refill ending_;
};

}  // namespace velna
