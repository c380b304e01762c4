// The serial devices of this machine. On Linux as sysfs, /dev and /proc
// show them: the one place that reads /sys/class/tty, /dev/serial/by-id and
// the descriptors of other processes; every path is looked up under a root
// folder ("/" on a real machine; tests build trees shaped like these
// folders) and is shown without it. On Windows the COM ports the registry
// lists as present (HARDWARE\DEVICEMAP\SERIALCOMM), named as the device
// manager names them; the root is not used there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velna {

struct SerialDeviceInfo {
  std::string path;        // "/dev/ttyUSB0", "COM3"
  std::string stableName;  // "/dev/serial/by-id/usb-FTDI_…", empty when none
  std::string driver;      // "ftdi_sio", "serial8250"; empty when sysfs names none
  std::string usbId;       // vendor:product, "0403:6001", for a USB adapter
  std::string product;     // a USB adapter's product name, as sysfs holds it
  // "process 812 (picocom)" while in use, "the system (the kernel's
  // console)" for the tty the kernel writes its console to, else empty.
  std::string holder;
  bool permitted = false;  // this user may open it for reading and writing
  // A USB adapter's latency timer in ms, where its driver shows one
  // (ftdi_sio: the port's latency_timer in sysfs).
  std::optional<int> latencyTimer;
  // The system's own name of the device, "USB Serial Port (COM3)" (Windows'
  // friendly name); empty where there is none (Linux).
  std::string description;
  bool kernelConsole = false;  // the kernel writes its console to it (Linux)
};

// The devices in the order of their paths (Windows: of their numbers). A
// tty counts when sysfs gives it a device, its node exists under /dev, and,
// for a port of the serial core (one with a `type` file), when a UART is
// there (type not 0). A COM port that another program holds has the holder
// "another program".
[[nodiscard]] std::vector<SerialDeviceInfo> findSerialDevices(const std::string& root);

// The paths of findSerialDevices joined by ", ": "/dev/ttyS0, /dev/ttyUSB0";
// empty when there is none.
[[nodiscard]] std::string serialDevicePaths(const std::string& root);

// The device a transfer uses when none is named: `fromEnvironment`
// ($VELNA_DEVICE) when not empty, else the only USB adapter among
// `devices`, else `lastResort` when not empty, else the first device that
// is not the kernel's console; none when nothing fits. The kernel's console
// is used only when named.
[[nodiscard]] std::optional<std::string> chooseSerialDevice(const std::vector<SerialDeviceInfo>& devices,
                                                            std::string_view fromEnvironment,
                                                            std::string_view lastResort);

// The system's last resort of chooseSerialDevice: "COM1" on Windows, where
// the ports do not say which is the console; empty on Linux.
extern const std::string_view kLastResortSerialDevice;

// The paths of `devices` joined by ", ", as serialDevicePaths.
[[nodiscard]] std::string devicePaths(const std::vector<SerialDeviceInfo>& devices);

// "process 812 (picocom)" for the first process that /proc shows holding the
// device at `path` (a path without the root); empty when none is visible.
// Linux only.
[[nodiscard]] std::string holderOf(const std::string& root, const std::string& path);

}  // namespace velna
