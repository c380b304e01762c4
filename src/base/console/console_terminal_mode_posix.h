// The terminal's mode for the whole run: non-canonical input without echo,
// the signal keys kept (Ctrl+C still raises SIGINT), no flow control keys,
// CR not turned into LF on input nor LF into CR LF on output. The settings found at the start are put back when
// this object goes, when the program is stopped (Ctrl+Z; the mode returns
// when it continues in the foreground) and when Ctrl+\ ends it. Only one
// may exist at a time.
#pragma once

#include <signal.h>

namespace velna {

class TerminalMode {
 public:
  // `inFd` is the terminal whose settings change, `outFd` the one whose
  // width is read. Neither is owned. Does nothing to a non-terminal.
  TerminalMode(int inFd, int outFd);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // The terminal's width in columns (80 when it does not say).
  [[nodiscard]] int columns() const;
  // True once after each change of the window size (SIGWINCH) or continue.
  [[nodiscard]] bool takeResize();

 private:
  const int outFd_;
  bool active_ = false;
  struct sigaction oldStop_ {};
  struct sigaction oldContinue_ {};
  struct sigaction oldQuit_ {};
  struct sigaction oldResize_ {};
};

}  // namespace velna
