// The program's serial port on this system: the port over the system's own
// serial device (a tty on Linux, a COM port on Windows), and the device it
// opens when the user names none.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "link/device_serial_port.h"
#include "link/serial_port.h"

namespace velna {

// The system's first serial port: "/dev/ttyS0" on Linux, "COM1" on Windows.
extern const std::string_view kDefaultSerialDevice;

// A closed port on the device named `device` (a path on Linux; on Windows a
// port name such as COM3, com3 or \\.\COM12). `end` and `stops` must outlive
// it, as DeviceSerialPort states.
[[nodiscard]] std::unique_ptr<SerialPort> makeSerialPort(std::string device, ProgramEnd& end,
                                                         const StopRequests& stops,
                                                         PortOptions options = {});

}  // namespace velna
