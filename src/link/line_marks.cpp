#include "link/line_marks.h"

namespace velna {

namespace {
constexpr char kMarkByte = '\xFF';
}  // namespace

DecodedInput LineMarkDecoder::decode(std::string_view raw) {
  DecodedInput out;
  out.chars.reserve(raw.size());
  for (const char c : raw) {
    switch (state_) {
      case State::Plain:
        if (c == kMarkByte) {
          state_ = State::AfterFF;
        } else {
          out.chars.push_back(c);
        }
        break;
      case State::AfterFF:
        if (c == kMarkByte) {
          out.chars.push_back(kMarkByte);
          state_ = State::Plain;
        } else if (c == '\0') {
          state_ = State::AfterFF00;
        } else {
          // Not a sequence the driver produces; keep both bytes rather than
          // lose data.
          out.chars.push_back(kMarkByte);
          out.chars.push_back(c);
          state_ = State::Plain;
        }
        break;
      case State::AfterFF00:
        // The character under the mark is damaged and is not delivered.
        out.lineError = true;
        state_ = State::Plain;
        break;
    }
  }
  return out;
}

bool bufferOverrunGrew(const LineErrorCounts& before, const LineErrorCounts& after) {
  return after.bufferOverrun > before.bufferOverrun;
}

bool hardwareOverrunGrew(const LineErrorCounts& before, const LineErrorCounts& after) {
  return after.overrun > before.overrun;
}

bool lineErrorsGrew(const LineErrorCounts& before, const LineErrorCounts& after) {
  return after.frame > before.frame || after.parity > before.parity || after.brk > before.brk;
}

}  // namespace velna
