// The open failures from Linux's error numbers.
#include "link/serial_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace velna {
namespace {

// The holder text matters only for the two busy numbers, where an empty one gives the general
// wording instead.
TEST(SerialFailureTest, OpenErrorsTellTheUserWhatToDo) {
  struct Case {
    int error;
    const char* holder;
    const char* reason;
  };
  // Several numbers share one reason on purpose: ENOENT, ENODEV and ENXIO all read as a missing
  // device, EACCES and EPERM both as missing permission.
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

// The third argument lists the devices found. It is appended to a missing device's reason.
TEST(SerialFailureTest, AMissingDeviceNamesTheDevicesFound) {
  EXPECT_EQ(openFailure(ENOENT, "", "/dev/ttyS0, /dev/ttyUSB0").reason,
            "no such device; found: /dev/ttyS0, /dev/ttyUSB0");
  // With a permission error the device exists, so the list is left out even when one is given.
  EXPECT_EQ(openFailure(EACCES, "", "/dev/ttyS0").reason,
            "permission denied: the user needs access to the device, usually the dialout group");
}

}  // namespace
}  // namespace velna
