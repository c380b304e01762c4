// Waiting without spinning: an event one thread signals and another waits
// on, and a wait for several descriptors at once.
#pragma once

#include <poll.h>

#include <cstddef>
#include <functional>
#include <thread>

namespace velna {

// An eventfd. Signalled, it stays readable until cleared.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  void signal();
  // Makes it unreadable again. A waiter clears before it looks at the state
  // it waits for, so that a signal after the look is never lost.
  void clear();
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Blocks until at least one entry is ready and fills in `revents`; an
// interrupted wait is resumed. There is no time limit.
void waitForAny(pollfd* entries, std::size_t count);

// True when the entry reported readiness for reading (or a hang-up).
[[nodiscard]] inline bool ready(const pollfd& entry) { return entry.revents != 0; }

// Waits up to `millis` milliseconds unless `fd` becomes readable first.
void pauseUnlessReadable(int fd, int millis);

// Starts a thread with every signal blocked in it, so that signals reach
// only the program's own thread.
[[nodiscard]] std::thread startWithSignalsBlocked(std::function<void()> body);

}  // namespace velna
