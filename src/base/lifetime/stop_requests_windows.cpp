#include "base/lifetime/stop_requests.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "base/lifetime/stop_event_windows.h"

namespace velna {

struct StopRequests::Wake {
  HANDLE event = nullptr;
};

namespace {

std::atomic<StopRequests*> gSignalTarget{nullptr};

// Runs on a thread the system starts for each event; it only records the
// request. The program ends the process once it has closed its files; a
// close, logoff or shutdown event ends it when this handler returns, so
// the handler waits for that instead (the system allows some seconds).
BOOL WINAPI onConsoleEvent(DWORD event) {
  StopRequests* const target = gSignalTarget.load();
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (target != nullptr) target->request(StopRequest::Break, kSignalBreak);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      if (target != nullptr) target->request(StopRequest::Terminate, kSignalHangUp);
      ::Sleep(INFINITE);
      return TRUE;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (target != nullptr) target->request(StopRequest::Terminate, kSignalTerminate);
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

StopRequests::StopRequests() : wake_(std::make_unique<Wake>()) {
  wake_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (wake_->event == nullptr) std::abort();
}

StopRequests::~StopRequests() {
  StopRequests* self = this;
  gSignalTarget.compare_exchange_strong(self, nullptr);
  ::CloseHandle(wake_->event);
}

void StopRequests::request(StopRequest request, int signal) {
  int unset = 0;
  signal_.compare_exchange_strong(unset, signal);
  int expected = 0;
  if (pending_.compare_exchange_strong(expected, static_cast<int>(request))) ::SetEvent(wake_->event);
}

void StopRequests::acknowledgeBreak() const {
  int expected = static_cast<int>(StopRequest::Break);
  if (!pending_.compare_exchange_strong(expected, static_cast<int>(StopRequest::None))) return;
  ::ResetEvent(wake_->event);
  // A request that arrived meanwhile keeps the event signalled.
  if (pending_.load() != static_cast<int>(StopRequest::None)) ::SetEvent(wake_->event);
}

void* stopEvent(const StopRequests& requests) { return requests.wake_->event; }

void installSignalHandlers(StopRequests& requests) {
  gSignalTarget.store(&requests);
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace velna
