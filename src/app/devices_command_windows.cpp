// The latency timer's field on Windows, where the FTDI driver keeps the
// timer among the port's settings and only the user changes it.
#include "app/devices_command.h"

#include "base/text/messages.h"

namespace velna {

std::string latencyTimerText(int millis) {
  if (millis <= kLowLatencyTimer) return fill(trLocal("latency timer %1 ms"), {std::to_string(millis)});
  return fill(trLocal("latency timer %1 ms (slow answers: lower it to 1 ms in Device Manager > Ports "
                      "(COM & LPT) > the port > Properties > Port Settings > Advanced > Latency Timer)"),
              {std::to_string(millis)});
}

}  // namespace velna
