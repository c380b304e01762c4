#include "link/link_protocol.h"

#include <climits>

#include "link/wire.h"

namespace velna {

int detail::hexValueOfText(std::string_view token) {
  std::size_t pos = 0;
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    pos = 1;
  }
  int value = 0;
  for (; pos < token.size(); ++pos) {
    const int digit = detail::kHexDigits[static_cast<unsigned char>(token[pos])];
    if (digit < 0) break;
    // Tokens are two characters; a longer text must not overflow.
    if (value > (INT_MAX >> 4)) break;
    value = value * 16 + digit;
  }
  return negative ? -value : value;
}

int detail::hexValueOfPair(char first, char last) {
  const char text[] = {first, last};
  return hexValueOfText(std::string_view(text, 2));
}

RecordReader::RecordReader(SerialPort& port, CaptureFile& capture)
    : portFeed_(std::in_place, port, capture), feed_(*portFeed_) {}

RecordReader::RecordReader(CharacterFeed& feed) : feed_(feed) {}

void PortFeed::refill(std::size_t count) {
  const std::string more = port_.readChars(static_cast<int>(count - atHand().size()));
  capture_.append(more);
  held_ = std::string(atHand()) + more;
  setAtHand(held_);
}

void ReceiveFlowControl::pollPort() {
  if (port_->pendingCount() > wire::kPauseAbove) {
    port_->writeLine(std::string_view(&wire::kDC3, 1));
    pauseSent_ = true;
  }
  // Characters keep arriving: the resume test takes a fresh count.
  const int waiting = port_->pendingCount();
  if (pauseSent_ && waiting < wire::kResumeBelow) {
    port_->writeLine(std::string_view(&wire::kDC1, 1));
    pauseSent_ = false;
  }
}

}  // namespace velna
