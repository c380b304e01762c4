// Waiting without spinning for several descriptors at once.
#pragma once

#include <poll.h>

#include <cstddef>

namespace velna {

// Blocks until at least one entry is ready or `timeoutMillis` milliseconds
// have passed (a negative value: no time limit) and fills in `revents`; an
// interrupted wait is resumed with the time it has left. False when the time
// ran out with nothing ready.
bool waitForAny(pollfd* entries, std::size_t count, int timeoutMillis = -1);

// True when the entry reported anything (readiness, a hang-up, an error).
[[nodiscard]] inline bool ready(const pollfd& entry) { return entry.revents != 0; }

// True when the entry reports that the device hung up or failed.
[[nodiscard]] inline bool hungUp(const pollfd& entry) {
  return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Waits up to `millis` milliseconds unless `fd` becomes readable first.
void pauseUnlessReadable(int fd, int millis);

}  // namespace velna
