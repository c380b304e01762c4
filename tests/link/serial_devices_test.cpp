// The device a transfer uses when none is named, over a made-up device list.
#include "link/serial_devices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velna {
namespace {

// Stands for a built-in port; console marks the one the kernel writes to, which is not to be
// picked unless it is named.
SerialDeviceInfo uart(std::string path, bool console = false) {
  SerialDeviceInfo device;
  device.path = std::move(path);
  device.driver = "serial8250";
  device.kernelConsole = console;
  return device;
}

// Differs from a UART in its driver and in having a USB id.
SerialDeviceInfo adapter(std::string path) {
  SerialDeviceInfo device;
  device.path = std::move(path);
  device.driver = "ftdi_sio";
  device.usbId = "0403:6001";
  return device;
}

// The rows together fix an order: the path from the environment, then the only adapter, then the
// last resort, then the first listed port that is not the kernel's console. With two adapters the
// adapter rule drops out, so "COM1" wins when given as last resort, and otherwise the first free
// port does.
TEST(ChooseSerialDeviceTest, Table) {
  struct Case {
    std::string what;
    std::vector<SerialDeviceInfo> devices;
    std::string fromEnvironment;
    std::string lastResort;
    // Empty when no rule yields a port, as with the console alone.
    std::optional<std::string> chosen;
  };
  const SerialDeviceInfo console = uart("/dev/ttyS0", true);
  const std::vector<Case> table = {
      {"the kernel's console only", {console}, "", "", std::nullopt},
      {"nothing there", {}, "", "", std::nullopt},
      {"one adapter beside the console", {console, uart("/dev/ttyS1"), adapter("/dev/ttyUSB0")}, "", "",
       "/dev/ttyUSB0"},
      {"two adapters: the first port not the console",
       {console, adapter("/dev/ttyUSB0"), adapter("/dev/ttyUSB1")}, "", "", "/dev/ttyUSB0"},
      {"two adapters and a free UART", {console, uart("/dev/ttyS1"), adapter("/dev/ttyUSB0"), adapter("/dev/ttyUSB1")},
       "", "", "/dev/ttyS1"},
      {"no adapter: the first UART not the console", {console, uart("/dev/ttyS1")}, "", "", "/dev/ttyS1"},
      {"$VELNA_DEVICE before the only adapter", {console, adapter("/dev/ttyUSB0")}, "/dev/ttyACM0", "",
       "/dev/ttyACM0"},
      {"$VELNA_DEVICE may name the console", {console}, "/dev/ttyS0", "", "/dev/ttyS0"},
      {"$VELNA_DEVICE names a device not found", {}, "/dev/pts/4", "", "/dev/pts/4"},
      {"Windows: the only adapter", {uart("COM1"), adapter("COM3")}, "", "COM1", "COM3"},
      {"Windows: two adapters, COM1", {adapter("COM3"), adapter("COM4")}, "", "COM1", "COM1"},
      {"Windows: no port at all, COM1", {}, "", "COM1", "COM1"},
  };
  for (const Case& c : table) {
    // An empty string for the environment or the last resort means that it was not given.
    EXPECT_EQ(chooseSerialDevice(c.devices, c.fromEnvironment, c.lastResort), c.chosen) << c.what;
  }
}

// The list keeps its order and includes the console, with a separator only between paths, so an
// empty list gives an empty string.
TEST(ChooseSerialDeviceTest, ThePathsJoined) {
  EXPECT_EQ(devicePaths({}), "");
  EXPECT_EQ(devicePaths({uart("/dev/ttyS0", true), adapter("/dev/ttyUSB0")}), "/dev/ttyS0, /dev/ttyUSB0");
}

}  // namespace
}  // namespace velna
