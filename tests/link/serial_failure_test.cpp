/*
 * Checks the wording of timeout reports and the kind of error that each failure of an open port is
 * given.
 */
#include "link/serial_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace velna {
namespace {

TEST(SerialFailureTest, ATimeoutNamesWhatWasAwaited) {
  // The number in an Awaiting matters to the acknowledgement only; the other rows leave it out and
  // their texts show none.
  const std::pair<Awaiting, std::string> table[] = {
      {{Awaiting::What::StartCharacters}, "the organizer's two start characters"},
      {{Awaiting::What::Ready}, "DC1, the organizer's ready"},
      {{Awaiting::What::Acknowledgement, 3}, "the acknowledgement of item 3"},
      {{Awaiting::What::EndOfPause}, "the end of a pause (DC1 or #)"},
      {{Awaiting::What::Organizer}, "the organizer's next character"},
  };
  for (const auto& [awaiting, text] : table) {
    EXPECT_EQ(timeoutReport(awaiting, "/dev/ttyUSB0", 120),
              "Timed out (awaiting " + text + " from /dev/ttyUSB0: no answer for 120 s)");
  }
}

TEST(SerialFailureTest, KindsWhileOpen) {
  EXPECT_EQ(settingsRefused().kind, FatalError::DeviceUnavailable);
  EXPECT_EQ(overflowFailure().kind, FatalError::CommunicationBufferOverflow);
  // However the fault was noticed, the kind is the same; what tells the faults apart is the
  // reason.
  for (LineFault fault : {LineFault::Marked, LineFault::Counted, LineFault::Overrun, LineFault::Vanished}) {
    EXPECT_EQ(lineFailure(fault).kind, FatalError::DeviceIoError);
  }
  EXPECT_EQ(lineFailure(LineFault::Vanished).reason, "the device went away");
}

}  // namespace
}  // namespace velna
