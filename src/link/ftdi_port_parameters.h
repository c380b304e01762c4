// What the FTDI driver keeps of its ports in the Windows registry: under
// HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<device>\<instance>\Device
// Parameters, the COM port's name (PortName) and the adapter's latency
// timer in ms (LatencyTimer). Text only, so that the matching is the same
// on every system; serial_devices_windows.cpp reads the keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/serial_devices.h"

namespace velna {

// One instance's Device Parameters, as far as they were there.
struct FtdiPortParameters {
  std::string portName;                     // "COM3"; empty when the value is missing
  std::optional<std::uint32_t> latencyTimer;  // the LatencyTimer value as stored
};

// The driver's latency timer goes from 1 to 255 ms; a value beyond that is
// no timer the driver would use, and is not shown.
inline constexpr std::uint32_t kLongestLatencyTimer = 255;

// Sets latencyTimer of each of `devices` that is the PortName of one of
// `parameters` ("com3" is COM3), where that one holds a timer in range. A
// port that several instances name (an adapter moved between USB sockets
// keeps an instance for each) takes the first's.
void addLatencyTimers(std::vector<SerialDeviceInfo>& devices, const std::vector<FtdiPortParameters>& parameters);

}  // namespace velna
