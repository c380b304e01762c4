// The time the serial port measures its waits and the line's pace by.
#pragma once

#include <chrono>

namespace velna {

// Abstract so that tests move time on themselves instead of sleeping; the
// real one is steadyPortClock().
class PortClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~PortClock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;
};

// std::chrono::steady_clock; lives as long as the program.
[[nodiscard]] const PortClock& steadyPortClock();

}  // namespace velna
