// Stop requests that arrive asynchronously: the break key (SIGINT) and the
// termination signals (SIGTERM, SIGHUP). The signal handlers only record the
// request; the program honours it at its check points (ProgramEnd::checkPoint).
#pragma once

#include <atomic>

namespace velna {

enum class StopRequest { None, Break, Terminate };

class StopRequests {
 public:
  // Creates the wake-up pipe. Signal handlers are not installed by this
  // (see installSignalHandlers), so tests can make as many as they like.
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // The first request made; later ones do not replace it while it is
  // pending. `signal` is the signal that made it, 0 for none.
  // Async-signal-safe.
  void request(StopRequest request, int signal = 0);
  [[nodiscard]] StopRequest pending() const {
    return static_cast<StopRequest>(pending_.load());
  }
  // The signal of the first request that came by a signal, kept after it
  // is honoured; 0 while there was none.
  [[nodiscard]] int signalNumber() const { return signal_.load(); }

  // Marks a pending Break as honoured: pending() is None again and wakeFd()
  // stops being readable until the next request, so that the wait for a key
  // after "*Break*" blocks. Does nothing unless Break is pending. Const
  // because it only retires what a holder of the read-only view has
  // honoured; it never makes a request.
  void acknowledgeBreak() const;

  // A descriptor that becomes readable, and stays readable, once a request
  // is pending. Every blocking wait of the program polls it beside its own
  // descriptors so that a request wakes it at once.
  [[nodiscard]] int wakeFd() const { return readFd_; }

 private:
  mutable std::atomic<int> pending_{0};
  std::atomic<int> signal_{0};
  int readFd_ = -1;
  int writeFd_ = -1;
};

// Routes SIGINT to Break and SIGTERM/SIGHUP to Terminate on `requests`, which
// must outlive the process's use of the handlers. Call once, before any
// thread starts.
void installSignalHandlers(StopRequests& requests);

}  // namespace velna
