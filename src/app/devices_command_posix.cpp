// The latency timer's field on Linux, where the port lowers the timer
// itself while it holds the device (ftdi_sio's latency_timer).
#include "app/devices_command.h"

#include "base/text/messages.h"

namespace velna {

std::string latencyTimerText(int millis) {
  return fill(trLocal("latency timer %1 ms (velna lowers it to 1 ms while it holds the port)"),
              {std::to_string(millis)});
}

}  // namespace velna
