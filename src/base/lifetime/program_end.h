// How the program ends: normally (endProgram), with a fatal report
// (fatalError), when a wait gives up (giveUp), or on a stop request at a
// check point. Every path closes the registered files and the serial port
// first. The menu program ends every path with status 0; the command mode
// chooses statuses that tell how it ended (EndingPolicy) and says so in a
// closing line (onExit).
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/lifetime/ending_screen.h"
#include "base/lifetime/fatal_error.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

// A resource that the program ends must close: open files and the port.
class Closable {
 public:
  // Writes out what is buffered and releases the resource. Idempotent.
  virtual void close() = 0;

 protected:
  ~Closable() = default;
};

// A program that a signal ended gives this and the signal's number, as a
// shell does.
inline constexpr int kStatusSignalBase = 128;

// Thrown by every ending path once everything is closed, the report has been
// shown and the onExit action has run; caught only by main, which returns
// `status`. Deliberately not a std::exception, so that nothing else catches
// it by accident. Whatever has to be told of an ending is told before it is
// thrown (onExit), never by catching it on the way.
struct ProgramExit {
  int status;
};

// The exit statuses of the ending paths and whether an interactive user is
// asked for a key before the end. The defaults are the menu program's.
struct EndingPolicy {
  int endStatus = 0;      // endProgram
  int failureStatus = 0;  // fatalError
  int gaveUpStatus = 0;   // giveUp
  // A stop request ends with 128 + the number of the signal that made it
  // (SIGINT for a break, SIGTERM for a termination made without one).
  bool statusFromSignal = false;
  // After a fatal report or a break on an interactive console.
  bool waitForKey = true;
};

class ProgramEnd {
 public:
  // `console` and `requests` must outlive this object.
  ProgramEnd(EndingScreen& console, const StopRequests& requests, EndingPolicy policy = {});
  ProgramEnd(const ProgramEnd&) = delete;
  ProgramEnd& operator=(const ProgramEnd&) = delete;

  // A resource registers itself when it opens and unregisters when it closes.
  void registerOpen(Closable& resource);
  void registerClosed(Closable& resource);

  // Closes every registered resource, shows nothing (unless a close fails:
  // then its report), exits with status 0.
  [[noreturn]] void endProgram();

  // Shows a line end, the report text, " (" location ")" when `location` is
  // not empty, and a line end; closes everything; on an interactive console
  // waits for "Hit any key to return to system"; exits with status 0.
  // `location` is Shift-JIS text saying where it happened, e.g.
  // "opening TEL.VEL". Called while the program is already ending (a close
  // that fails), it shows the report and leaves the ending to go on.
  [[noreturn]] void fatalError(FatalError kind, std::string_view location);

  // A wait that gave up: shows a line end and `report` (Shift-JIS) on a line,
  // closes everything and exits with the policy's gaveUpStatus, never waiting
  // for a key.
  [[noreturn]] void giveUp(std::string_view report);

  // A check point: honours a pending stop request, otherwise returns at
  // once. A break shows "*Break*" at the cursor and ends as fatalError's
  // closing steps do; a termination closes everything and exits without a
  // key wait.
  void checkPoint() {
    if (requests_.pending() != StopRequest::None) honourStop();
  }

  // The requests the check points honour, for a loop that returns at a
  // pending one and leaves the ending to its caller (honourStop).
  [[nodiscard]] const StopRequests& stopRequests() const { return requests_; }

  // Honours a stop request already known to be pending (called by waits that
  // were woken by StopRequests::wakeFd).
  [[noreturn]] void honourStop();

  // `action` runs once, with the exit status, when an ending path has closed
  // everything (and waited for the key), right before the program exits:
  // the place to tell how the program ended. Replaces the action given
  // before; none (an empty function) by default.
  void onExit(std::function<void(int status)> action) { onExit_ = std::move(action); }

 private:
  void showReport(FatalError kind, std::string_view location);
  [[noreturn]] void closeAndExit(bool waitForKey);
  void closeAll();
  // Ends the ending path: within closeAll, only the close under way (the
  // others are still closed); otherwise the program, after the onExit action.
  [[noreturn]] void finishEnding();
  // Marks the program as ending with `status`; false when it already was.
  bool startEnding(int status);
  [[nodiscard]] int stopStatus(StopRequest request) const;

  EndingScreen& console_;
  const StopRequests& requests_;
  const EndingPolicy policy_;
  std::vector<Closable*> open_;
  bool ending_ = false;
  bool closing_ = false;  // closeAll is closing a resource
  bool exited_ = false;   // the onExit action has run
  int status_ = 0;        // the status of the ending under way
  std::function<void(int status)> onExit_;
};

}  // namespace velna
