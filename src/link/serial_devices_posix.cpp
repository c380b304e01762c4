/*
 * Builds the device list by walking /sys/class/tty under the given root and filling one
 * SerialDeviceInfo for each entry that passes the checks in deviceOf. From an entry's device link
 * the helpers resolve the real sysfs folder and climb it to find the driver and the USB adapter,
 * while the stable name and the console are matched by tty name. holderOf then searches the
 * descriptors under /proc. Details that cannot be read are mostly left empty, so that one of them
 * does not cost the whole list.
 */
#include "link/serial_devices.h"

#include <charconv>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace velna {

namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs or procfs file; empty when unreadable.
std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The last part of a link's target: a driver link ending in "drivers/ftdi_sio" gives "ftdi_sio".
// Empty when the path is missing or no link.
std::string linkName(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.filename().string();
}

// `path` under `root`: "/dev/ttyS0" under "/tmp/fake" is "/tmp/fake/dev/ttyS0".
fs::path under(const std::string& root, const std::string& path) {
  // The leading slash must go first, because appending an absolute path with "/" would replace the
  // root.
  return fs::path(root) / fs::path(path).relative_path();
}

// A port of the serial core without a UART behind it reports type 0.
bool noUartThere(const fs::path& ttyDir) {
  std::error_code error;
  // A tty without a type file is not ruled out here.
  if (!fs::exists(ttyDir / "type", error)) return false;
  return firstLine(ttyDir / "type") == "0";
}

// The USB device above a tty's device in the sysfs tree: the first folder
// that holds idVendor and idProduct.
std::optional<fs::path> usbDeviceOf(const fs::path& deviceLink, const fs::path& sysRoot) {
  std::error_code error;
  fs::path dir = fs::canonical(deviceLink, error);
  if (error) return std::nullopt;
  // Both paths are resolved, so comparing them stops the climb at the sysfs root even when `root`
  // itself leads through links.
  const fs::path top = fs::weakly_canonical(sysRoot, error);
  for (; !dir.empty() && dir != top && dir != dir.root_path(); dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", error) && fs::exists(dir / "idProduct", error)) return dir;
  }
  return std::nullopt;
}

// The driver of the device or of the first device above it that is not a
// port or controller of the serial core's own bus ("serial-base", whose
// drivers are all called "port" and "ctrl").
std::string driverOf(const fs::path& deviceLink, const fs::path& sysRoot) {
  std::error_code error;
  fs::path dir = fs::canonical(deviceLink, error);
  if (error) return linkName(deviceLink / "driver");
  const fs::path top = fs::weakly_canonical(sysRoot, error);
  for (; !dir.empty() && dir != top && dir != dir.root_path(); dir = dir.parent_path()) {
    // The loop step still runs after continue, so the climb goes on with the parent folder.
    if (linkName(dir / "subsystem") == "serial-base") continue;
    if (std::string driver = linkName(dir / "driver"); !driver.empty()) return driver;
  }
  return "";
}

std::string stableNameOf(const std::string& root, const std::string& name) {
  std::error_code error;
  const fs::path byId = under(root, "/dev/serial/by-id");
  std::vector<std::string> names;
  // With the error code passed in, a missing by-id folder gives an empty loop instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(byId, error)) {
    if (linkName(entry.path()) == name) names.push_back(entry.path().filename().string());
  }
  if (names.empty()) return "";
  // Several links may lead to the same tty; sorting makes the choice independent of the folder's
  // order.
  std::sort(names.begin(), names.end());
  return "/dev/serial/by-id/" + names.front();
}

std::optional<int> latencyTimerOf(const fs::path& deviceLink) {
  const std::string text = firstLine(deviceLink / "latency_timer");
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole line must be a number from 0 to 255: "16" gives 16, while "16ms", "-1" and a missing
  // file give none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 255) {
    return std::nullopt;
  }
  return value;
}

constexpr std::string_view kKernelConsole = "the system (the kernel's console)";

// Whether the kernel writes its console to the tty `name`
// (/sys/class/tty/console/active: "tty0 ttyS0").
bool isKernelConsole(const std::string& root, const std::string& name) {
  std::ifstream active(under(root, "/sys/class/tty/console/active"));
  std::string console;
  // Whole words are compared, so "ttyS1" does not match an entry "ttyS10".
  while (active >> console) {
    if (console == name) return true;
  }
  return false;
}

// access checks against the real user and group, not the effective ones.
bool mayOpen(const fs::path& node) { return ::access(node.c_str(), R_OK | W_OK) == 0; }

std::optional<SerialDeviceInfo> deviceOf(const std::string& root, const fs::path& ttyDir) {
  std::error_code error;
  const std::string name = ttyDir.filename().string();
  const fs::path deviceLink = ttyDir / "device";
  if (!fs::exists(deviceLink, error) || noUartThere(ttyDir)) return std::nullopt;
  SerialDeviceInfo device;
  device.path = "/dev/" + name;
  const fs::path node = under(root, device.path);
  // symlink_status does not follow links, so a node that is a link counts even when its target is
  // missing.
  if (!fs::exists(fs::symlink_status(node, error))) return std::nullopt;
  device.driver = driverOf(deviceLink, under(root, "/sys"));
  if (const std::optional<fs::path> usb = usbDeviceOf(deviceLink, under(root, "/sys"))) {
    device.usbId = firstLine(*usb / "idVendor") + ":" + firstLine(*usb / "idProduct");
    device.product = firstLine(*usb / "product");
  }
  device.latencyTimer = latencyTimerOf(deviceLink);
  device.stableName = stableNameOf(root, name);
  device.kernelConsole = isKernelConsole(root, name);
  // The kernel's console needs no search through /proc, and a process that also has it open is not
  // named.
  device.holder = device.kernelConsole ? std::string(kKernelConsole) : holderOf(root, device.path);
  device.permitted = mayOpen(node);
  return device;
}

bool holds(const fs::path& descriptor, const std::string& path,
           const std::optional<dev_t>& deviceNumber) {
  std::error_code error;
  // The link's text is compared with the path without the root. The device number below also finds
  // a tty that was opened under another name.
  if (fs::read_symlink(descriptor, error).string() == path) return true;
  struct stat held {};
  return deviceNumber && ::stat(descriptor.c_str(), &held) == 0 && S_ISCHR(held.st_mode) &&
         held.st_rdev == *deviceNumber;
}

}  // namespace

const std::string_view kLastResortSerialDevice;

std::vector<SerialDeviceInfo> findSerialDevices(const std::string& root) {
  std::vector<SerialDeviceInfo> devices;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(under(root, "/sys/class/tty"), error)) {
    if (std::optional<SerialDeviceInfo> device = deviceOf(root, entry.path())) {
      devices.push_back(std::move(*device));
    }
  }
  // Paths sort as text, which puts /dev/ttyS10 before /dev/ttyS2.
  std::sort(devices.begin(), devices.end(),
            [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) { return a.path < b.path; });
  return devices;
}

std::string holderOf(const std::string& root, const std::string& path) {
  std::optional<dev_t> deviceNumber;
  struct stat target {};
  const fs::path node = under(root, path);
  // Without a character device at the node, as in a tree of plain files, only the descriptors'
  // link texts can match.
  if (::stat(node.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) deviceNumber = target.st_rdev;
  std::error_code error;
  std::vector<fs::path> processes;
  for (const fs::directory_entry& process : fs::directory_iterator(under(root, "/proc"), error)) {
    const std::string pid = process.path().filename().string();
    // Only folders named wholly in digits are processes; "self" and "meminfo" are passed over.
    if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) {
      processes.push_back(process.path());
    }
  }
  // This is text order too, so process 10 is looked at before process 9; the sort makes the answer
  // repeatable when several hold the device.
  std::sort(processes.begin(), processes.end());
  for (const fs::path& process : processes) {
    std::error_code fdError;
    // A process whose descriptors this user may not list gives an empty loop and is passed over,
    // so its hold on the device stays unseen.
    for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd", fdError)) {
      if (holds(fd.path(), path, deviceNumber)) {
        return "process " + process.filename().string() + " (" + firstLine(process / "comm") + ")";
      }
    }
  }
  return "";
}

}  // namespace velna
