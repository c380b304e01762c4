// Windows only: the stop requests' event, the counterpart of
// StopRequests::wakeFd for the waits of the Windows rooms (the console's,
// the serial port's), which wait on it beside their own handles
// (WaitForMultipleObjects) so that a request wakes them at once.
#pragma once

#include "base/lifetime/stop_requests.h"

namespace velna {

// A manual-reset event (a HANDLE): signalled, and staying signalled, once
// a request is pending; reset when a Break is acknowledged
// (StopRequests::acknowledgeBreak), until the next request. It belongs to
// `requests` and lives as long as it: never close it.
[[nodiscard]] void* stopEvent(const StopRequests& requests);

}  // namespace velna
