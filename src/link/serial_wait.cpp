/*
 * Waits on descriptors with poll, resuming after an interrupting signal with only the time that is
 * left.
 */
#include "link/serial_wait.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace velna {

bool waitForAny(pollfd* entries, std::size_t count, int timeoutMillis) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  int left = timeoutMillis;
  for (;;) {
    for (std::size_t i = 0; i < count; ++i) entries[i].revents = 0;
    const int n = ::poll(entries, count, left);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno == EFAULT || errno == EINVAL) std::abort();  // a bug, never a state of the device
    if (timeoutMillis >= 0) {
      // Rounded up, since a rest of 0.4 ms cut to 0 would end the wait early. A negative timeout
      // skips this and stays unlimited.
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = rest > 0 ? static_cast<int>(rest) : 0;
    }
  }
}

void pauseUnlessReadable(int fd, int millis) {
  pollfd entry{fd, POLLIN, 0};
  (void)waitForAny(&entry, 1, millis);
}

}  // namespace velna
