#include "backup/receive_flow_control.h"

#include <string_view>

#include "link/wire.h"

namespace velna {

PortStatus ReceiveFlowControl::poll() {
  if (port_.pendingCount() > wire::kPauseAbove) {
    if (PortStatus failed = port_.writeLine(std::string_view(&wire::kDC3, 1))) return failed;
    pauseSent_ = true;
  }
  // Characters keep arriving: the resume test takes a fresh count.
  const int waiting = port_.pendingCount();
  if (pauseSent_ && waiting < wire::kResumeBelow) {
    if (PortStatus failed = port_.writeLine(std::string_view(&wire::kDC1, 1))) return failed;
    pauseSent_ = false;
  }
  return std::nullopt;
}

}  // namespace velna
