/*
 * Keeps received characters in a ring: append writes behind the newest, take reads at head_.
 */
#include "link/serial_receive_buffer.h"

namespace velna {

void ReceiveBuffer::append(std::string_view chars) {
  for (const char c : chars) {
    if (count_ == kCapacity) {
      overflow_ = true;
      continue;
    }
    // Wraps past the end: with head_ 250 and count_ 10 the slot is 260 % 256 = 4.
    ring_[(head_ + count_) % kCapacity] = c;
    ++count_;
  }
}

ReceiveBuffer::Taken ReceiveBuffer::take() {
  if (lineError_) {
    lineError_ = false;
    overflow_ = false;
    return {Next::LineError};
  }
  if (overflow_) {
    overflow_ = false;
    return {Next::Overflow};
  }
  if (count_ == 0) return {Next::Empty};
  const char c = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return {Next::Char, c};
}

}  // namespace velna
