// Waiting without spinning on Linux: for a tty and the stop requests
// together, or for a while unless a descriptor becomes readable.
#pragma once

#include <poll.h>

namespace velna {

// A wait for a device and a stop descriptor together, set up once (epoll)
// so that each wait costs one system call: a second set, which watches the
// device for a hang-up alone, serves the waits that look for no device
// events, so that switching between the two needs no registration.
//
// The device is watched level-triggered, like the stop descriptor: a wait
// reports what the device holds at the time, so a caller may wait whenever
// it has nothing to act on. (Edge-triggered, a wait skips the look at the
// drained device that a tty answers only after its driver's pending work;
// that saves a little CPU on a slow line, but on a busy pseudo-terminal the
// program then sleeps until the driver's worker wakes it, which doubled
// the acknowledgement round trip and halved a fast backup.)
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
  // A device event that happened before the call and was not reported yet
  // ends the wait at once.
  [[nodiscard]] Woken wait(short deviceEvents, int timeoutMillis);

 private:
  const int deviceFd_;
  short registered_ = POLLIN;
  const int epollFd_;
  const int hangUpEpollFd_;
};

// Waits up to `millis` milliseconds unless `fd` becomes readable first.
void pauseUnlessReadable(int fd, int millis);

}  // namespace velna
