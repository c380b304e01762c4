// The latency timer's field on Windows, where the FTDI driver keeps the
// timer among the port's settings and only the user changes it.
#include "app/devices_command.h"

namespace velna {

std::string latencyTimerText(int millis) {
  std::string text = "latency timer " + std::to_string(millis) + " ms";
  if (millis > kLowLatencyTimer) {
    text += " (slow answers: lower it to 1 ms in Device Manager > Ports (COM & LPT) > the port >"
            " Properties > Port Settings > Advanced > Latency Timer)";
  }
  return text;
}

}  // namespace velna
