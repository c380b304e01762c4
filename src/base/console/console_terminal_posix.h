// The terminal console's device on a POSIX terminal: the terminal in its
// program mode for the whole run (TerminalMode), the bytes typed decoded
// into keys (KeyDecoder), the screen's bytes written as they are.
#pragma once

#include <string_view>
#include <vector>

#include "base/console/console_keys.h"
#include "base/console/console_terminal_device.h"
#include "base/console/console_terminal_mode_posix.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

class PosixTerminal final : public TerminalDevice {
 public:
  // `inFd` and `outFd` are the terminal (not owned); `stops` wakes every
  // wait and must outlive this. Typed bytes are divided into characters as
  // `encoding` does.
  PosixTerminal(int inFd, int outFd, const StopRequests& stops, InputEncoding encoding);
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  [[nodiscard]] int columns() const override { return mode_.columns(); }
  [[nodiscard]] bool takeResize() override { return mode_.takeResize(); }
  void show(std::string_view bytes) override;
  // Blocking, it also waits for the rest of a cut-off escape sequence.
  [[nodiscard]] Input takeKeys(bool blocking, std::vector<TypedKey>& keys) override;
  void discardTyped() override;

 private:
  const int inFd_;
  const int outFd_;
  const StopRequests& stops_;
  TerminalMode mode_;
  KeyDecoder decoder_;
};

}  // namespace velna
