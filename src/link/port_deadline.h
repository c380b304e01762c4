// The port's wait limit: how long a call may wait for the organizer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "link/port_clock.h"
#include "link/port_failure.h"
#include "link/serial_port.h"

namespace velna {

// Each call that may wait for the organizer starts it again; without a
// limit it never passes. `clock` and `awaiting` (what the program's thread
// waits for now) must outlive it.
class PortDeadline {
 public:
  PortDeadline(const PortClock& clock, std::optional<std::chrono::seconds> limit,
               const Awaiting& awaiting, std::string device);

  void start();
  // Milliseconds until it passes, rounded up, 0 once it has; -1: no limit.
  [[nodiscard]] int millisLeft() const;
  // The report of the wait that ran out of time (timeoutReport, naming what
  // was awaited), once it has passed; none before.
  [[nodiscard]] PortStatus late() const;

 private:
  const PortClock& clock_;
  const std::optional<std::chrono::seconds> limit_;
  const Awaiting& awaiting_;
  const std::string device_;
  std::optional<PortClock::TimePoint> deadline_;
};

}  // namespace velna
