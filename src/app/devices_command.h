// `velna devices`: the serial devices of this machine, one a line.
#pragma once

#include <string>
#include <vector>

#include "app/command_environment.h"
#include "link/serial_devices.h"

namespace velna {

inline constexpr std::string_view kNoSerialDevice = "No serial device found";

// One line without its end, the fields apart by two blanks, the empty ones
// left out, text from the system shown escaped:
//   /dev/ttyUSB0  /dev/serial/by-id/usb-FTDI_…  ftdi_sio  USB 0403:6001 "FT232R USB UART"
//   in use by process 812 (picocom)  no access for this user (…dialout…)
// (on one line), or "free" and "may be opened" in their places; on Windows
//   COM3  "USB Serial Port (COM3)"  USB 0403:6001  free  may be opened
[[nodiscard]] std::string deviceLine(const SerialDeviceInfo& device);

// Every device's line with its end, or kNoSerialDevice and a line end.
[[nodiscard]] std::string devicesText(const std::vector<SerialDeviceInfo>& devices);

// Writes the devices found under environment.systemRoot to standard output;
// kStatusCompleted, or kStatusStandardOutputFailed once the failed write is
// reported.
[[nodiscard]] int runDevices(const CommandEnvironment& environment);

}  // namespace velna
