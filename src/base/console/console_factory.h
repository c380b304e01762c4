// Chooses the console for this run.
#pragma once

#include <memory>

#include "base/console/console.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

// A TerminalConsole when standard input and standard output are both
// terminals (on Windows: consoles), a StreamConsole otherwise. On POSIX
// either converts with the codec of the environment's locale (its LC_CTYPE
// is set here, so that this holds even before main sets the whole locale).
// On Windows the console shows and types UTF-16, so Japanese shows on any
// code page, and a stream gets and gives UTF-8, the bytes POSIX gives in a
// UTF-8 locale. `stops` must outlive the console.
[[nodiscard]] std::unique_ptr<Console> makeConsole(const StopRequests& stops);

}  // namespace velna
