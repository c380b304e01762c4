// A live port as the feed of a backup's record reader.
#pragma once

#include <string>
#include <string_view>

#include "backup/capture_file.h"
#include "backup/character_feed.h"
#include "base/lifetime/program_end.h"
#include "link/serial_port.h"

namespace velna {

// A live port as a feed: each refill is one readChars of what the reader
// asked for, copied into the capture, so that the port's calls are exactly
// those the reader's reads make and the capture holds every character taken.
// A failure of the port ends the program through `end`. `port`, `capture`
// and `end` must outlive the feed.
class PortFeed final : public CharacterFeed {
 public:
  PortFeed(SerialPort& port, CaptureFile& capture, ProgramEnd& end)
      : port_(port), capture_(capture), end_(end) {}
  // Tells the port that the next `count` characters are sure to come.
  void expect(int count) { port_.expect(count); }
  // Sends `line` to the organizer (SerialPort::writeLine).
  void answer(std::string_view line) { endOnFailure(end_, port_.writeLine(line)); }

 private:
  // Always Filled: the port waits for the characters; a failure of it ends
  // the program.
  [[nodiscard]] Refill refill(std::size_t count) override;

  SerialPort& port_;
  CaptureFile& capture_;
  ProgramEnd& end_;
  std::string held_;
};

}  // namespace velna
