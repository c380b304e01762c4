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

// A wait for a device and a stop descriptor together, set up once (epoll)
// so that each wait costs one system call and no registration.
class DeviceWait {
 public:
  // Both descriptors must outlive this object.
  DeviceWait(int deviceFd, int stopFd);
  ~DeviceWait();
  DeviceWait(const DeviceWait&) = delete;
  DeviceWait& operator=(const DeviceWait&) = delete;

  struct Woken {
    short device = 0;  // the device's poll events: POLLIN, POLLOUT, POLLHUP, POLLERR
    bool stop = false;  // the stop descriptor is readable
  };
  // Blocks until the device reports one of `deviceEvents` (0: only a
  // hang-up or an error counts), the stop descriptor is readable, or
  // `timeoutMillis` milliseconds have passed (negative: no time limit).
  [[nodiscard]] Woken wait(short deviceEvents, int timeoutMillis);

 private:
  const int deviceFd_;
  int epollFd_ = -1;
  short registered_ = POLLIN;
};

// Waits up to `millis` milliseconds unless `fd` becomes readable first.
void pauseUnlessReadable(int fd, int millis);

}  // namespace velna
