#include "link/port_clock.h"

namespace velna {

namespace {

class SteadyPortClock final : public PortClock {
 public:
  [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const PortClock& steadyPortClock() {
  static const SteadyPortClock clock;
  return clock;
}

}  // namespace velna
