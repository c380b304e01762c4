/*
 * Carries stop requests from signal handlers to waiting code through two atomics and a pipe. A
 * request made while none is pending sets pending_ and writes one byte, which wakes a wait that
 * polls the read end. Acknowledging a break clears pending_ first and empties the pipe after it.
 */
#include "base/lifetime/stop_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velna {

static_assert(kSignalHangUp == SIGHUP && kSignalBreak == SIGINT && kSignalTerminate == SIGTERM);

struct StopRequests::Wake {
  int readFd = -1;
  int writeFd = -1;
};

namespace {

StopRequests* gSignalTarget = nullptr;

void onSignal(int signal) {
  // The write in request() may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  if (gSignalTarget != nullptr) {
    gSignalTarget->request(signal == SIGINT ? StopRequest::Break : StopRequest::Terminate,
                           signal);
  }
  errno = savedErrno;
}

}  // namespace

StopRequests::StopRequests() : wake_(std::make_unique<Wake>()) {
  int fds[2];
  // Non-blocking, so that draining an empty pipe ends with an error instead of hanging, and a
  // handler's write never waits.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
  wake_->readFd = fds[0];
  wake_->writeFd = fds[1];
}

StopRequests::~StopRequests() {
  if (gSignalTarget == this) gSignalTarget = nullptr;
  ::close(wake_->readFd);
  ::close(wake_->writeFd);
}

int StopRequests::wakeFd() const { return wake_->readFd; }

void StopRequests::request(StopRequest request, int signal) {
  int unset = 0;
  // Keeps the first nonzero signal: a request without one swaps 0 for 0, so a later SIGTERM can
  // still record 15.
  signal_.compare_exchange_strong(unset, signal);
  int expected = 0;
  if (pending_.compare_exchange_strong(expected, static_cast<int>(request))) {
    const char byte = 1;
    // Only acknowledgeBreak reads the pipe, so the byte keeps it readable
    // for as long as the request is pending.
    [[maybe_unused]] const ssize_t n = ::write(wake_->writeFd, &byte, 1);
  }
}

void StopRequests::acknowledgeBreak() const {
  int expected = static_cast<int>(StopRequest::Break);
  // A pending Terminate fails this exchange and stays. Clearing before the drain lets a request
  // made meanwhile register; the check after the loop restores its byte if the drain took it.
  if (!pending_.compare_exchange_strong(expected, static_cast<int>(StopRequest::None))) return;
  char buffer[16];
  while (::read(wake_->readFd, buffer, sizeof buffer) > 0) {
  }
  // A request that arrived while the pipe was drained keeps it readable.
  if (pending_.load() != static_cast<int>(StopRequest::None)) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_->writeFd, &byte, 1);
  }
}

void installSignalHandlers(StopRequests& requests) {
  // Set before the handlers are installed, so that the first signal already finds its target.
  gSignalTarget = &requests;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked system call returns EINTR
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace velna
