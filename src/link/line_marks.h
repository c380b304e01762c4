// The line-error marks a tty driver puts into the received stream when PARMRK
// and INPCK are on (and IGNBRK, BRKINT, IGNPAR are off):
//
//   FF FF      one received FF
//   FF 00 00   a break (or a framing error on a NUL)
//   FF 00 x    a framing or parity error on the character x
//
// and the driver's cumulative error counters (TIOCGICOUNT), which also see
// overruns of the UART and of the driver's buffer, which are never marked in
// the stream.
#pragma once

#include <string>
#include <string_view>

namespace velna {

struct DecodedInput {
  std::string chars;       // the received characters, marks removed
  bool lineError = false;  // a break, framing or parity mark was seen
};

// Takes the raw bytes of successive reads. A mark split across two reads is
// decoded when its rest arrives; the decoder keeps its place in between.
class LineMarkDecoder {
 public:
  [[nodiscard]] DecodedInput decode(std::string_view raw);

 private:
  enum class State { Plain, AfterFF, AfterFF00 };
  State state_ = State::Plain;
};

// A snapshot of the driver's error counters.
struct LineErrorCounts {
  long frame = 0;
  long overrun = 0;
  long parity = 0;
  long brk = 0;
  long bufferOverrun = 0;
};

// True when the driver's own buffer lost characters from `before` to
// `after` (buf_overrun, CE_RXOVER): the program did not read in time.
[[nodiscard]] bool bufferOverrunGrew(const LineErrorCounts& before, const LineErrorCounts& after);
// True when the UART's receiver lost characters from `before` to `after`
// (overrun, CE_OVERRUN): a fault of the line's hardware, like the errors
// below.
[[nodiscard]] bool hardwareOverrunGrew(const LineErrorCounts& before, const LineErrorCounts& after);
// True when a framing, parity or break error was counted from `before` to
// `after`.
[[nodiscard]] bool lineErrorsGrew(const LineErrorCounts& before, const LineErrorCounts& after);

}  // namespace velna
