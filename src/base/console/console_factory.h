// Chooses the console for this run.
#pragma once

#include <memory>

#include "base/console/console.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

// A TerminalConsole when standard input and standard output are both
// terminals, a StreamConsole otherwise; either converts with the codec of
// the environment's locale (its LC_CTYPE is set here, so that this holds
// even before main sets the whole locale). `stops` must outlive the console.
[[nodiscard]] std::unique_ptr<Console> makeConsole(const StopRequests& stops);

}  // namespace velna
