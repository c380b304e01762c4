/*
 * Builds a reader over its own port feed or a given one, and refills the port feed by asking the
 * port for just the characters still lacking.
 */
#include "backup/record_reader.h"

#include <string>
#include <utility>

namespace velna {

RecordReader::RecordReader(SerialPort& port, CaptureFile& capture)
    : portFeed_(std::in_place, port, capture), feed_(*portFeed_) {}

RecordReader::RecordReader(CharacterFeed& feed) : feed_(feed) {}

CharacterFeed::Refill PortFeed::refill(std::size_t count) {
  const std::string more = port_.readChars(static_cast<int>(count - atHand().size()));
  capture_.append(more);
  held_ = std::string(atHand()) + more;
  setAtHand(held_);
  return Refill::Filled;
}

}  // namespace velna
