/*
 * Sorts the errno value of a failed open into missing, forbidden, busy or other.
 */
#include <cerrno>

#include "base/files/os_reasons.h"
#include "link/serial_failure.h"

namespace velna {

SerialFailure openFailure(int osError, std::string_view holder, std::string_view found) {
  switch (osError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return missingDevice(found);
    case EACCES:
    case EPERM:
      return unavailableDevice(
          "permission denied: the user needs access to the device, usually the dialout group");
    // `holder` matters only here, as `found` does only for a missing device.
    case EBUSY:
    case EWOULDBLOCK:
      return busyDevice(holder);
    default:
      return unavailableDevice(osReason(osError));
  }
}

}  // namespace velna
