#include "link/serial_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace velna {
namespace {

TEST(SerialFailureTest, OpenErrorsTellTheUserWhatToDo) {
  struct Case {
    int error;
    const char* holder;
    const char* reason;
  };
  const Case cases[] = {
      {ENOENT, "", "no such device"},
      {ENODEV, "", "no such device"},
      {ENXIO, "", "no such device"},
      {EACCES, "", "permission denied: the user needs access to the device, usually the dialout group"},
      {EPERM, "", "permission denied: the user needs access to the device, usually the dialout group"},
      {EBUSY, "process 812 (picocom)", "busy: in use by process 812 (picocom)"},
      {EWOULDBLOCK, "process 9 (velna)", "busy: in use by process 9 (velna)"},
      {EBUSY, "", "busy: another program is using it"},
      {ENOTTY, "", "not a terminal"},
      {EIO, "", "input/output error"},
  };
  for (const Case& c : cases) {
    const SerialFailure failure = openFailure(c.error, c.holder);
    EXPECT_EQ(failure.kind, FatalError::DeviceUnavailable) << c.error;
    EXPECT_EQ(failure.reason, c.reason) << c.error;
  }
}

TEST(SerialFailureTest, AMissingDeviceNamesTheDevicesFound) {
  EXPECT_EQ(openFailure(ENOENT, "", "/dev/ttyS0, /dev/ttyUSB0").reason,
            "no such device; found: /dev/ttyS0, /dev/ttyUSB0");
  EXPECT_EQ(openFailure(EACCES, "", "/dev/ttyS0").reason,
            "permission denied: the user needs access to the device, usually the dialout group");
}

TEST(SerialFailureTest, ATimeoutNamesWhatWasAwaited) {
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
  for (LineFault fault : {LineFault::Marked, LineFault::Counted, LineFault::Vanished}) {
    EXPECT_EQ(lineFailure(fault).kind, FatalError::DeviceIoError);
  }
  EXPECT_EQ(lineFailure(LineFault::Vanished).reason, "the device went away");
}

}  // namespace
}  // namespace velna
