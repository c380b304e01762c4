// Stop requests: the first one counts, wakes the program's waits and keeps
// them woken until a break is acknowledged.
#include "base/lifetime/stop_requests.h"

#include <gtest/gtest.h>

#include "support/stop_wake.h"

namespace velna {
namespace {

using testing::wakes;

TEST(StopRequestsTest, FirstRequestCountsAndWakesTheDescriptorForGood) {
  StopRequests stops;
  EXPECT_EQ(stops.pending(), StopRequest::None);
  EXPECT_FALSE(wakes(stops));
  stops.request(StopRequest::Terminate);
  stops.request(StopRequest::Break);
  EXPECT_EQ(stops.pending(), StopRequest::Terminate);
  EXPECT_TRUE(wakes(stops));
  EXPECT_TRUE(wakes(stops));
}

TEST(StopRequestsTest, AcknowledgingRetiresABreakButNotATermination) {
  StopRequests stops;
  stops.request(StopRequest::Break);
  stops.acknowledgeBreak();
  EXPECT_EQ(stops.pending(), StopRequest::None);
  EXPECT_FALSE(wakes(stops));
  stops.request(StopRequest::Terminate);
  stops.acknowledgeBreak();
  EXPECT_EQ(stops.pending(), StopRequest::Terminate);
  EXPECT_TRUE(wakes(stops));
}

}  // namespace
}  // namespace velna
