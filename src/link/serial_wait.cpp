#include "link/serial_wait.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace velna {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) std::abort();  // out of descriptors before the port exists
}

WakeEvent::~WakeEvent() { ::close(fd_); }

void WakeEvent::signal() {
  const std::uint64_t one = 1;
  // Fails only when the counter is saturated, which still reads as signalled.
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void WakeEvent::clear() {
  std::uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_, &value, sizeof value);
}

void waitForAny(pollfd* entries, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) entries[i].revents = 0;
  while (::poll(entries, count, -1) < 0) {
    if (errno == EFAULT || errno == EINVAL) std::abort();  // a bug, never a state of the device
  }
}

void pauseUnlessReadable(int fd, int millis) {
  pollfd entry{fd, POLLIN, 0};
  (void)::poll(&entry, 1, millis);
}

std::thread startWithSignalsBlocked(std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(body));
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace velna
