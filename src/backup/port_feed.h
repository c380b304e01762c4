// A live port as the feed of a backup's record reader.
#pragma once

#include <string>

#include "backup/capture_file.h"
#include "backup/character_feed.h"
#include "link/serial_port.h"

namespace velna {

// A live port as a feed: each refill is one readChars of what the reader
// asked for, copied into the capture, so that the port's calls are exactly
// those the reader's reads make and the capture holds every character taken.
// `port` and `capture` must outlive the feed.
class PortFeed final : public CharacterFeed {
 public:
  PortFeed(SerialPort& port, CaptureFile& capture) : port_(port), capture_(capture) {}

 private:
  // Filled, or Failed: the port's read failed (what it took before the
  // failure is not captured), or the capture could not keep what came.
  [[nodiscard]] Refill refill(std::size_t count) override;

  SerialPort& port_;
  CaptureFile& capture_;
  std::string held_;
};

}  // namespace velna
