/*
 * Wraps poll, read and write so that callers see small result types in place of errno.
 */
#include "base/console/console_io_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace velna::console_io {

Readiness awaitInput(int fd, int wakeFd, int timeoutMs) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int count = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  // Other poll errors count as Input, so the caller's next read meets the failure.
  if (count < 0) return errno == EINTR ? Readiness::Interrupted : Readiness::Input;
  if (count == 0) return Readiness::TimedOut;
  // Checked before the input, so a stop request wins when both descriptors are ready.
  if (wakeFd >= 0 && fds[1].revents != 0) return Readiness::Stop;
  return Readiness::Input;
}

ReadResult readSome(int fd, char* buffer, std::size_t capacity) {
  const ssize_t n = ::read(fd, buffer, capacity);
  if (n > 0) return {static_cast<std::size_t>(n), false};
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {0, false};
  return {0, true};
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // On a full non-blocking descriptor, waits without limit for room instead of retrying in a
      // busy loop.
      pollfd out{fd, POLLOUT, 0};
      (void)::poll(&out, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

}  // namespace velna::console_io
