/*
 * Polls with a zero timeout, leaving the descriptor's pending data unread.
 */
#include "support/stop_wake.h"

#include <poll.h>

namespace velna::testing {

bool wakes(const StopRequests& stops) {
  pollfd p{stops.wakeFd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

}  // namespace velna::testing
