#include "backup/receive_flow_control.h"

#include <string_view>

#include "link/wire.h"

namespace velna {

void ReceiveFlowControl::pollPort() {
  if (port_->pendingCount() > wire::kPauseAbove) {
    endOnFailure(*end_, port_->writeLine(std::string_view(&wire::kDC3, 1)));
    pauseSent_ = true;
  }
  // Characters keep arriving: the resume test takes a fresh count.
  const int waiting = port_->pendingCount();
  if (pauseSent_ && waiting < wire::kResumeBelow) {
    endOnFailure(*end_, port_->writeLine(std::string_view(&wire::kDC1, 1)));
    pauseSent_ = false;
  }
}

}  // namespace velna
