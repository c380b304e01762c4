// `velna devices`: the serial devices of this machine, one a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/command_environment.h"
#include "app/command_options.h"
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

// The field of a device line that tells a USB adapter's latency timer, as
// this system lets it be lowered. Linux: "latency timer 16 ms (velna lowers
// it to 1 ms while it holds the port)". Windows, where only the driver's
// settings change it: "latency timer 1 ms", and above kLowLatencyTimer ms
// where to lower it: "latency timer 16 ms (slow answers: lower it to 1 ms
// in Device Manager > Ports (COM & LPT) > the port > Properties > Port
// Settings > Advanced > Latency Timer)".
[[nodiscard]] std::string latencyTimerText(int millis);
inline constexpr int kLowLatencyTimer = 2;

// Every device's line with its end, or kNoSerialDevice and a line end.
[[nodiscard]] std::string devicesText(const std::vector<SerialDeviceInfo>& devices);

// The report when no device fits the choice of chooseSerialDevice, with
// the hint a device that is not there gets: "Device unavailable (choosing
// the device: only the kernel's console, used only when named; found:
// /dev/ttyS0)".
[[nodiscard]] std::string noDeviceReport(const std::vector<SerialDeviceInfo>& devices);

// Sets options.serialDevice for a transfer command that names no device:
// chooseSerialDevice over the devices found under environment.systemRoot,
// with `fromEnvironment` ($VELNA_DEVICE). False when none fits, once
// noDeviceReport is written to standard error; `velna devices` and a named
// device are left as they are.
[[nodiscard]] bool chooseCommandDevice(CommandOptions& options, const CommandEnvironment& environment,
                                       std::string_view fromEnvironment);

// Writes the devices found under environment.systemRoot to standard output;
// kStatusCompleted, or kStatusStandardOutputFailed once the failed write is
// reported.
[[nodiscard]] int runDevices(const CommandEnvironment& environment);

}  // namespace velna
