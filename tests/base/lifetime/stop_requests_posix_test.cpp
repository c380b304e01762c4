// The signals that make stop requests on POSIX.
#include "base/lifetime/stop_requests.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#include <vector>

#include "support/stop_wake.h"

namespace velna {
namespace {

TEST(StopRequestsTest, SignalsBecomeRequests) {
  const std::vector<std::pair<int, StopRequest>> table = {
      {SIGINT, StopRequest::Break}, {SIGTERM, StopRequest::Terminate}, {SIGHUP, StopRequest::Terminate}};
  for (const auto& [signal, request] : table) {
    StopRequests stops;
    installSignalHandlers(stops);
    // raise() returns only after the handler has run, so the request can be checked at once.
    std::raise(signal);
    EXPECT_EQ(stops.pending(), request) << "signal " << signal;
    EXPECT_TRUE(testing::wakes(stops));
  }
  // Each pass pointed the handlers at its own `stops`, which is gone by now; a later signal must
  // not reach it.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
}

}  // namespace
}  // namespace velna
