/*
 * Drives ReceiveFlowControl with scripted counts of waiting characters and checks the bytes it
 * sends. A poll reads the count twice: a first count above 192 sends DC3 and CR to pause, then a
 * second count below 48 sends DC1 and CR if a pause is in force.
 */
#include "backup/receive_flow_control.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;
using testing::record;

class ReceiveFlowControlTest : public ::testing::Test {
 protected:
  // One poll that sees `first` and then `second` characters waiting.
  std::string pollWith(int first, int second) {
    // Forgets what earlier polls sent, so the result holds this poll's bytes alone.
    h.port.clearSent();
    h.port.scriptPendingCounts({first, second});
    EXPECT_EQ(flow.poll(), std::nullopt);
    return h.port.sent();
  }
  void pause() {
    (void)pollWith(193, 193);
    ASSERT_TRUE(flow.pauseSent());
  }

  Harness h;
  ReceiveFlowControl flow{h.port};
  const std::string dc3{"\x13\r"};
  const std::string dc1{"\x11\r"};
};

// The pause is sent again while already paused, not just on the change.
TEST_F(ReceiveFlowControlTest, PausesAboveTheHighMarkAtEveryPoll) {
  EXPECT_EQ(pollWith(193, 193), dc3);
  EXPECT_TRUE(flow.pauseSent());
  EXPECT_EQ(pollWith(200, 200), dc3);
  EXPECT_TRUE(flow.pauseSent());
  EXPECT_EQ(pollWith(256, 256), dc3);
}

TEST_F(ReceiveFlowControlTest, CasesFromEitherState) {
  const struct {
    bool paused;
    int first;
    int second;
    std::string sent;
    bool pausedAfter;
  } cases[] = {
      {false, 192, 192, "", false},
      {false, 47, 47, "", false},
      {false, 0, 0, "", false},
      {true, 47, 47, "\x11\r", false},
      {true, 48, 48, "", true},
      {true, 192, 192, "", true},
      {true, 100, 47, "\x11\r", false},    // the resume test uses the second count
      {true, 47, 100, "", true},
      {false, 193, 10, "\x13\r\x11\r", false},
  };
  for (const auto& c : cases) {
    flow.reset();
    if (c.paused) pause();
    EXPECT_EQ(hexDump(pollWith(c.first, c.second)), hexDump(c.sent))
        << "paused " << c.paused << ", counts " << c.first << " then " << c.second;
    EXPECT_EQ(flow.pauseSent(), c.pausedAfter)
        << "paused " << c.paused << ", counts " << c.first << " then " << c.second;
  }
}

TEST_F(ReceiveFlowControlTest, ResetClearsThePauseWithoutSending) {
  pause();
  h.port.clearSent();
  flow.reset();
  EXPECT_FALSE(flow.pauseSent());
  // A count of 47 would send the resume if the pause were still remembered.
  EXPECT_EQ(pollWith(47, 47), "");
}

}  // namespace
}  // namespace velna
