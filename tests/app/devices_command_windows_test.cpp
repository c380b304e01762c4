// A USB adapter's latency timer on Windows: above a few ms, where the user
// lowers it.
#include "app/devices_command.h"

#include <gtest/gtest.h>

namespace velna {
namespace {

TEST(DevicesTextWindowsTest, ASlowLatencyTimerSaysWhereToLowerIt) {
  const std::string advice =
      " (slow answers: lower it to 1 ms in Device Manager > Ports (COM & LPT) > the port > Properties > "
      "Port Settings > Advanced > Latency Timer)";
  EXPECT_EQ(latencyTimerText(1), "latency timer 1 ms");
  EXPECT_EQ(latencyTimerText(kLowLatencyTimer), "latency timer 2 ms");
  EXPECT_EQ(latencyTimerText(kLowLatencyTimer + 1), "latency timer 3 ms" + advice);
  EXPECT_EQ(latencyTimerText(16), "latency timer 16 ms" + advice);
}

}  // namespace
}  // namespace velna
