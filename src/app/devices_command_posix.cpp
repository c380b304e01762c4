// The latency timer's field on Linux, where the port lowers the timer
// itself while it holds the device (ftdi_sio's latency_timer).
#include "app/devices_command.h"

namespace velna {

std::string latencyTimerText(int millis) {
  return "latency timer " + std::to_string(millis) + " ms (velna lowers it to 1 ms while it holds the port)";
}

}  // namespace velna
