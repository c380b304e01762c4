// How the program ends: normally (endProgram), with a fatal report
// (fatalError), or on a stop request at a check point. Every path closes the
// registered files and the serial port first; the exit status is always 0.
#pragma once

#include <string_view>
#include <vector>

#include "shell/fatal_error.h"
#include "shell/stop_requests.h"

namespace velna {

class Console;

// A resource that the program ends must close: open files and the port.
class Closable {
 public:
  // Writes out what is buffered and releases the resource. Idempotent.
  virtual void close() = 0;

 protected:
  ~Closable() = default;
};

// Thrown by every ending path once everything is closed and the report has
// been shown; caught only by main, which returns `status`. Deliberately not a
// std::exception, so that nothing else catches it by accident.
struct ProgramExit {
  int status;
};

class ProgramEnd {
 public:
  // `console` and `requests` must outlive this object.
  ProgramEnd(Console& console, const StopRequests& requests);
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

  // A check point: honours a pending stop request, otherwise returns at
  // once. A break shows "*Break*" at the cursor and ends as fatalError's
  // closing steps do; a termination closes everything and exits without a
  // key wait.
  void checkPoint();

  // Honours a stop request already known to be pending (called by waits that
  // were woken by StopRequests::wakeFd).
  [[noreturn]] void honourStop();

 private:
  void showReport(FatalError kind, std::string_view location);
  [[noreturn]] void closeAndExit(bool waitForKey);
  void closeAll();

  Console& console_;
  const StopRequests& requests_;
  std::vector<Closable*> open_;
  bool ending_ = false;
};

}  // namespace velna
