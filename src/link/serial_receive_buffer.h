// The port's receive buffer: 256 characters first in, first out, with the
// overflow and line-error marks. Used by one thread only.
#pragma once

#include <array>
#include <string_view>

#include "link/wire.h"

namespace velna {

class ReceiveBuffer {
 public:
  // Appends each character in order; a character that finds the buffer
  // full is discarded and sets the overflow mark.
  void append(std::string_view chars);
  void markLineError() { lineError_ = true; }
  // Characters were lost before they reached the buffer.
  void markOverflow() { overflow_ = true; }
  [[nodiscard]] bool marked() const { return lineError_ || overflow_; }

  enum class Next { Char, LineError, Overflow, Empty };
  struct Taken {
    Next next;
    char ch = 0;  // the character when `next` is Char
  };
  // One step of reading: a set line-error mark first (both marks are then
  // cleared), else a set overflow mark (then cleared), else the oldest
  // character, else Empty. Marks win even when characters are waiting.
  [[nodiscard]] Taken take();

  [[nodiscard]] int count() const { return count_; }

 private:
  static constexpr int kCapacity = wire::kReceiveBufferSize;
  std::array<char, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
  bool overflow_ = false;
  bool lineError_ = false;
};

}  // namespace velna
