// Waiting without spinning: for a device and the stop requests together, or
// for a while unless a descriptor becomes readable.
#pragma once

#include <poll.h>

namespace velna {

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
