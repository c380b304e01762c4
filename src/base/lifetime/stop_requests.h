// Stop requests that arrive asynchronously: the break key (SIGINT) and the
// termination signals (SIGTERM, SIGHUP). The signal handlers only record the
// request; the program honours it at its check points (ProgramEnd::checkPoint).
// On Windows the console's events stand for the signals: Ctrl+C and
// Ctrl+Break for SIGINT, closing the console for SIGHUP, a logoff or a
// shutdown for SIGTERM.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace velna {

enum class StopRequest { None, Break, Terminate };

// The signals that make stop requests, by their POSIX numbers: the ones a
// request carries (signalNumber) and an exit status tells (128 + N), on
// every system.
inline constexpr int kSignalHangUp = 1;      // SIGHUP
inline constexpr int kSignalBreak = 2;       // SIGINT
inline constexpr int kSignalTerminate = 15;  // SIGTERM

// The signal a stop tells (its exit status is 128 + it): `signal`, the one
// that made the request, or where none did SIGINT's number for a break and
// SIGTERM's for a termination.
[[nodiscard]] int stopSignal(StopRequest request, int signal);
// "SIGHUP", "SIGINT" or "SIGTERM" for the signals that make stop requests,
// "signal N" for another.
[[nodiscard]] std::string signalName(int signal);

class StopRequests {
 public:
  // Creates the wake-up pipe (on Windows the stop event). Signal handlers
  // are not installed by this (see installSignalHandlers), so tests can
  // make as many as they like.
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
  // stops being readable (the stop event is reset) until the next request,
  // so that the wait for a key after "*Break*" blocks. Does nothing unless
  // Break is pending. Const because it only retires what a holder of the
  // read-only view has honoured; it never makes a request.
  void acknowledgeBreak() const;

  // POSIX: a descriptor that becomes readable, and stays readable, once a
  // request is pending. Every blocking wait of the program polls it beside
  // its own descriptors so that a request wakes it at once. (On Windows the
  // stop event is its counterpart: stop_event_windows.h.)
  [[nodiscard]] int wakeFd() const;

 private:
  // The platform's way of waking the waits: a pipe, or an event.
  struct Wake;
  friend void* stopEvent(const StopRequests& requests);

  mutable std::atomic<int> pending_{0};
  std::atomic<int> signal_{0};
  const std::unique_ptr<Wake> wake_;
};

// Routes SIGINT to Break and SIGTERM/SIGHUP to Terminate on `requests`, which
// must outlive the process's use of the handlers. Call once, before any
// thread starts. On Windows a console control handler does so, on the
// thread the system starts for it; after a close, logoff or shutdown event
// the handler waits, so that the program closes its files before the
// system ends the process.
void installSignalHandlers(StopRequests& requests);

}  // namespace velna
