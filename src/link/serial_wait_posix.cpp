#include "link/serial_wait.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>

namespace velna {

namespace {

// epoll's and poll's event bits agree on Linux for the ones used here.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLHUP == POLLHUP && EPOLLERR == POLLERR);

constexpr std::uint64_t kDeviceTag = 0;
constexpr std::uint64_t kStopTag = 1;

std::uint32_t deviceRegistration(short events) {
  return static_cast<std::uint32_t>(static_cast<unsigned short>(events));
}

// An epoll set of the device, watched for `deviceEvents`, and the stop
// descriptor.
int watchBoth(int deviceFd, short deviceEvents, int stopFd) {
  const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event device{};
  device.events = deviceRegistration(deviceEvents);
  device.data.u64 = kDeviceTag;
  epoll_event stop{};
  stop.events = EPOLLIN;
  stop.data.u64 = kStopTag;
  if (epollFd < 0 || ::epoll_ctl(epollFd, EPOLL_CTL_ADD, deviceFd, &device) != 0 ||
      ::epoll_ctl(epollFd, EPOLL_CTL_ADD, stopFd, &stop) != 0) {
    std::abort();  // out of descriptors, or not a pollable device: a bug
  }
  return epollFd;
}

}  // namespace

DeviceWait::DeviceWait(int deviceFd, int stopFd)
    : deviceFd_(deviceFd),
      epollFd_(watchBoth(deviceFd, registered_, stopFd)),
      hangUpEpollFd_(watchBoth(deviceFd, 0, stopFd)) {}

DeviceWait::~DeviceWait() {
  ::close(epollFd_);
  ::close(hangUpEpollFd_);
}

DeviceWait::Woken DeviceWait::wait(short deviceEvents, int timeoutMillis) {
  const int epollFd = deviceEvents == 0 ? hangUpEpollFd_ : epollFd_;
  if (deviceEvents != 0 && deviceEvents != registered_) {
    epoll_event device{};
    device.events = deviceRegistration(deviceEvents);
    device.data.u64 = kDeviceTag;
    if (::epoll_ctl(epollFd, EPOLL_CTL_MOD, deviceFd_, &device) != 0) std::abort();
    registered_ = deviceEvents;
  }
  std::array<epoll_event, 2> events{};
  int n = 0;
  while ((n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), timeoutMillis)) < 0) {
    if (errno != EINTR) std::abort();
    // An interrupted wait is a signal whose request the stop descriptor shows.
    timeoutMillis = 0;
  }
  Woken woken;
  for (int i = 0; i < n; ++i) {
    if (events[static_cast<std::size_t>(i)].data.u64 == kStopTag) {
      woken.stop = true;
    } else {
      woken.device = static_cast<short>(events[static_cast<std::size_t>(i)].events);
    }
  }
  return woken;
}

void pauseUnlessReadable(int fd, int millis) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  pollfd entry{fd, POLLIN, 0};
  // An interrupted wait goes on for the time it has left.
  while (::poll(&entry, 1, millis) < 0 && errno == EINTR) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    millis = static_cast<int>(left);
  }
}

}  // namespace velna
