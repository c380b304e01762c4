/*
 * Tests the stop event with a zero timeout; a failed wait counts as unsignalled.
 */
#include "support/stop_wake.h"

#include <windows.h>

#include "base/lifetime/stop_event_windows.h"

namespace velna::testing {

bool wakes(const StopRequests& stops) {
  return ::WaitForSingleObject(static_cast<HANDLE>(stopEvent(stops)), 0) == WAIT_OBJECT_0;
}

}  // namespace velna::testing
