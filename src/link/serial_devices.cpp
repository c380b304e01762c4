/*
 * Joins the paths of a fresh device search into one line for messages.
 */
#include "link/serial_devices.h"

namespace velna {

std::string serialDevicePaths(const std::string& root) {
  std::string paths;
  for (const SerialDeviceInfo& device : findSerialDevices(root)) {
    if (!paths.empty()) paths += ", ";
    paths += device.path;
  }
  return paths;
}

}  // namespace velna
