#include "link/ftdi_port_parameters.h"

#include <algorithm>

#include "link/com_port_names.h"

namespace velna {

namespace {

bool samePort(const std::string& a, const std::string& b) {
  const std::optional<int> x = comPortNumber(a);
  return x ? x == comPortNumber(b) : a == b;
}

}  // namespace

void addLatencyTimers(std::vector<SerialDeviceInfo>& devices, const std::vector<FtdiPortParameters>& parameters) {
  for (SerialDeviceInfo& device : devices) {
    const auto found = std::find_if(parameters.begin(), parameters.end(), [&](const FtdiPortParameters& p) {
      return !p.portName.empty() && samePort(p.portName, device.path);
    });
    if (found == parameters.end() || !found->latencyTimer) continue;
    const std::uint32_t timer = *found->latencyTimer;
    if (timer >= 1 && timer <= kLongestLatencyTimer) device.latencyTimer = static_cast<int>(timer);
  }
}

}  // namespace velna
