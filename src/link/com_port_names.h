// The names of Windows COM ports as the user gives them and as Windows
// lists them: text only, so that it is the same on every system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_devices.h"

namespace velna {

// The path CreateFileW opens for a port the user names: "COM3", "com3" and
// "\\.\COM3" all give "\\.\COM3" (the prefix that COM10 and above need).
// A name that is no COM port is left as it is, for the open to refuse.
[[nodiscard]] std::string comPortPath(std::string_view name);

// The number of a port named "COM3" (any case), 3; none for other names.
[[nodiscard]] std::optional<int> comPortNumber(std::string_view name);

// A USB device's vendor and product from its hardware ID, as Linux shows
// them: "USB\VID_0403&PID_6001&REV_0600" gives "0403:6001", and
// "FTDIBUS\COMPORT&VID_10C4&PID_EA60" gives "10c4:ea60"; empty when the ID
// does not name both.
[[nodiscard]] std::string usbIdOf(std::string_view hardwareId);

// What the device manager tells of a port (SetupAPI): its PortName, its
// friendly name ("USB Serial Port (COM3)") and its first hardware ID.
struct ComPortNaming {
  std::string port;
  std::string friendlyName;
  std::string hardwareId;
};

// The `present` ports (the registry's list; each once, in the order of their
// numbers, names without one after them by name), each with its naming
// where `namings` has one and, for a USB adapter, its vendor and product;
// one that `inUse` finds held by another program has the holder "another
// program". Windows has no per-user access to a port: each may be opened.
[[nodiscard]] std::vector<SerialDeviceInfo> comPortList(
    const std::vector<std::string>& present, const std::vector<ComPortNaming>& namings,
    const std::function<bool(const std::string& port)>& inUse);

}  // namespace velna
