/*
 * Refills a live port's feed with just the characters a read still lacks, appending them to the
 * capture before the read sees them.
 */
#include "backup/record_reader.h"

#include <string>
#include <utility>

namespace velna {

RecordReader::RecordReader(SerialPort& port, CaptureFile& capture, ProgramEnd& end)
    : portFeed_(std::in_place, port, capture, end), feed_(*portFeed_) {}

RecordReader::RecordReader(CharacterFeed& feed) : feed_(feed) {}

CharacterFeed::Refill PortFeed::refill(std::size_t count) {
  const std::string more = charsOrEnd(end_, port_.readChars(static_cast<int>(count - atHand().size())));
  capture_.append(more);
  // The joined string is complete before held_ is replaced, because atHand() may still view
  // held_'s old characters.
  held_ = std::string(atHand()) + more;
  setAtHand(held_);
  return Refill::Filled;
}

}  // namespace velna
