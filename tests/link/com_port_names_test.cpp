/*
 * Checks the handling of COM port names on plain strings, with no device involved. A name is
 * turned into the path to open, a hardware id is reduced to a USB vendor and product, and
 * comPortList joins both sorts of data into the list of ports. That function gets the present
 * ports, their namings and the test for a busy port as arguments, so the cases decide what it
 * sees.
 */
#include "link/com_port_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velna {
namespace {

TEST(ComPortNamesTest, APortNameBecomesItsDevicePath) {
  const std::pair<const char*, const char*> table[] = {
      {"COM1", "\\\\.\\COM1"},        {"com3", "\\\\.\\COM3"},         {"Com12", "\\\\.\\COM12"},
      {"\\\\.\\COM12", "\\\\.\\COM12"}, {"\\\\.\\com7", "\\\\.\\COM7"},  {"COM", "COM"},
      {"COM0", "COM0"},                 {"COM3x", "COM3x"},              {"/dev/ttyS0", "/dev/ttyS0"},
      {"LPT1", "LPT1"},                 {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
  };
  for (const auto& [name, path] : table) EXPECT_EQ(comPortPath(name), path) << name;
}

// Both ids must be there with four hex digits; the result is in lower case, and empty otherwise.
TEST(ComPortNamesTest, UsbVendorAndProductFromTheHardwareId) {
  const std::pair<const char*, const char*> table[] = {
      {"USB\\VID_0403&PID_6001&REV_0600", "0403:6001"},
      {"FTDIBUS\\COMPORT&VID_10C4&PID_EA60", "10c4:ea60"},
      {"usb\\vid_067b&pid_2303", "067b:2303"},
      {"ACPI\\PNP0501", ""},
      {"PCI\\VEN_8086&DEV_1C3D", ""},
      {"USB\\VID_04", ""},
      {"USB\\VID_ZZZZ&PID_6001", ""},
      {"", ""},
  };
  for (const auto& [id, usb] : table) EXPECT_EQ(usbIdOf(id), usb) << id;
}

TEST(ComPortNamesTest, ThePresentPortsInTheOrderOfTheirNumbersWithTheirNames) {
  // Out of order and with COM3 twice, so sorting by number (COM10 after COM3) and dropping
  // duplicates both show.
  const std::vector<std::string> present = {"COM10", "COM3", "COM1", "COM3", "CNCA0"};
  const std::vector<ComPortNaming> namings = {
      {"COM3", "USB Serial Port (COM3)", "USB\\VID_0403&PID_6001&REV_0600"},
      {"COM1", "Communications Port (COM1)", "ACPI\\PNP0501"},
      {"COM7", "Gone Port (COM7)", ""},  // named but not present
  };
  const std::vector<SerialDeviceInfo> devices =
      comPortList(present, namings, [](const std::string& port) { return port == "COM10"; });
  // Five names less the repeated COM3; the naming of COM7 adds no entry.
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0].path, "COM1");
  EXPECT_EQ(devices[0].description, "Communications Port (COM1)");
  EXPECT_EQ(devices[0].usbId, "");
  EXPECT_EQ(devices[1].path, "COM3");
  EXPECT_EQ(devices[1].description, "USB Serial Port (COM3)");
  EXPECT_EQ(devices[1].usbId, "0403:6001");
  EXPECT_EQ(devices[2].path, "COM10");
  EXPECT_EQ(devices[2].description, "");
  EXPECT_EQ(devices[3].path, "CNCA0");
  for (const SerialDeviceInfo& device : devices) {
    EXPECT_TRUE(device.permitted) << device.path;
    // Being held by another program sets the holder but leaves the port permitted.
    EXPECT_EQ(device.holder, device.path == "COM10" ? "another program" : "") << device.path;
  }
}

}  // namespace
}  // namespace velna
