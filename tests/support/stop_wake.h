// Whether the stop requests' wake-up shows a request, as the program's
// waits see it: the wake descriptor readable (POSIX), the stop event
// signalled (Windows). Looked at without waiting.
#pragma once

#include "base/lifetime/stop_requests.h"

namespace velna::testing {

[[nodiscard]] bool wakes(const StopRequests& stops);

}  // namespace velna::testing
