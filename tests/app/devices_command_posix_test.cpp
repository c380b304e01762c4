// A USB adapter's latency timer on Linux, which the port lowers itself.
#include "app/devices_command.h"

#include <gtest/gtest.h>

namespace velna {
namespace {

TEST(DevicesTextPosixTest, TheLatencyTimerIsLoweredByTheProgram) {
  EXPECT_EQ(latencyTimerText(16), "latency timer 16 ms (velna lowers it to 1 ms while it holds the port)");
}

}  // namespace
}  // namespace velna
