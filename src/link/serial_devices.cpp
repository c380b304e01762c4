/*
 * Chooses a default device by a fixed order of preference and joins device paths for display; both
 * work on a list already made, and only serialDevicePaths searches for devices itself.
 */
#include "link/serial_devices.h"

#include <algorithm>

namespace velna {

std::optional<std::string> chooseSerialDevice(const std::vector<SerialDeviceInfo>& devices,
                                              std::string_view fromEnvironment,
                                              std::string_view lastResort) {
  if (!fromEnvironment.empty()) return std::string(fromEnvironment);
  const auto isAdapter = [](const SerialDeviceInfo& device) { return !device.usbId.empty(); };
  // Exactly one adapter is a clear choice; with two plugged in neither is preferred, and the
  // choice passes to the steps below.
  if (std::count_if(devices.begin(), devices.end(), isAdapter) == 1) {
    return std::find_if(devices.begin(), devices.end(), isAdapter)->path;
  }
  if (!lastResort.empty()) return std::string(lastResort);
  // List order decides here: from a list sorted by path, /dev/ttyS0 is taken before /dev/ttyUSB0
  // unless the kernel writes its console to it.
  const auto first = std::find_if(devices.begin(), devices.end(),
                                  [](const SerialDeviceInfo& device) { return !device.kernelConsole; });
  if (first == devices.end()) return std::nullopt;
  return first->path;
}

std::string devicePaths(const std::vector<SerialDeviceInfo>& devices) {
  std::string paths;
  for (const SerialDeviceInfo& device : devices) {
    if (!paths.empty()) paths += ", ";
    paths += device.path;
  }
  return paths;
}

std::string serialDevicePaths(const std::string& root) { return devicePaths(findSerialDevices(root)); }

}  // namespace velna
