// Waiting without spinning: for a device and the stop requests together, or
// for a while unless a descriptor becomes readable.
#pragma once

#include <poll.h>

namespace velna {

// A wait for a device and a stop descriptor together, set up once (epoll)
// so that each wait costs one system call and no registration.
//
// The device is watched edge-triggered: a wait reports an event of the
// device only when it happened after the last report of it (or when the
// events asked for change, which looks at the device afresh). So the caller
// waits for input only once a read has found the driver's input drained
// since input was last reported, and for room only once a write has found
// the driver full since room was last reported; otherwise it acts first.
// A hang-up is reported once as well. Left level-triggered, every wait
// would look at the drained device once more before sleeping, and a tty
// looked at while empty first waits for its driver's pending work. The stop
// descriptor is level-triggered: a pending request wakes every wait.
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
  int epollFd_ = -1;
  short registered_ = POLLIN;
};

// Waits up to `millis` milliseconds unless `fd` becomes readable first.
void pauseUnlessReadable(int fd, int millis);

}  // namespace velna
