/*
 * Settles the signal number a stop reports and spells such numbers as text.
 */
#include "base/lifetime/stop_requests.h"

namespace velna {

int stopSignal(StopRequest request, int signal) {
  // A recorded signal outranks the kind: Terminate with 1 stays 1, with 0 becomes 15.
  if (signal != 0) return signal;
  return request == StopRequest::Break ? kSignalBreak : kSignalTerminate;
}

std::string signalName(int signal) {
  switch (signal) {
    case kSignalHangUp: return "SIGHUP";
    case kSignalBreak: return "SIGINT";
    case kSignalTerminate: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace velna
