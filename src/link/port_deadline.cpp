#include "link/port_deadline.h"

#include <algorithm>

#include "link/serial_failure.h"

namespace velna {

PortDeadline::PortDeadline(const PortClock& clock, std::optional<std::chrono::seconds> limit,
                           const Awaiting& awaiting, std::string device)
    : clock_(clock), limit_(limit), awaiting_(awaiting), device_(std::move(device)) {}

void PortDeadline::start() {
  if (limit_) deadline_ = clock_.now() + *limit_;
}

int PortDeadline::millisLeft() const {
  if (!deadline_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - clock_.now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

PortStatus PortDeadline::late() const {
  if (!deadline_ || clock_.now() < *deadline_) return std::nullopt;
  return PortFailure::timedOut(timeoutReport(awaiting_, device_, limit_->count()));
}

}  // namespace velna
