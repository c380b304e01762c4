// The port's wait limit on a clock the test moves on.
#include "link/port_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "support/fake_serial_device.h"
#include "support/port_calls.h"

namespace velna {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(PortDeadlineTest, PassesALimitAfterEachStartAndNamesWhatWasAwaited) {
  testing::FakeClock clock;
  Awaiting awaiting{Awaiting::What::Ready};
  PortDeadline deadline(clock, std::chrono::seconds(3), awaiting, "/dev/ttyS0");
  deadline.start();
  EXPECT_EQ(deadline.millisLeft(), 3000);
  clock.advance(milliseconds(2999) + microseconds(500));
  EXPECT_EQ(deadline.late(), std::nullopt);
  EXPECT_EQ(deadline.millisLeft(), 1);  // a part of a millisecond counts as one
  awaiting = Awaiting{Awaiting::What::Acknowledgement, 4};
  clock.advance(microseconds(500));
  EXPECT_EQ(deadline.millisLeft(), 0);
  EXPECT_EQ(deadline.late(),
            PortFailure::timedOut(
                "Timed out (awaiting the acknowledgement of item 4 from /dev/ttyS0: no answer for 3 s)"));
  // A call that starts it again has the whole limit.
  deadline.start();
  EXPECT_EQ(deadline.millisLeft(), 3000);
  EXPECT_EQ(deadline.late(), std::nullopt);
}

TEST(PortDeadlineTest, WithoutALimitItNeverPasses) {
  testing::FakeClock clock;
  const Awaiting awaiting;
  PortDeadline deadline(clock, std::nullopt, awaiting, "/dev/ttyS0");
  deadline.start();
  clock.advance(milliseconds(1'000'000'000));
  EXPECT_EQ(deadline.millisLeft(), -1);
  EXPECT_EQ(deadline.late(), std::nullopt);
}

}  // namespace
}  // namespace velna
