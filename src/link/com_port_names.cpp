/*
 * Reads and orders COM port names and builds the device list from what the caller supplies: the
 * ports, their namings and the test for use all come in as arguments. comPortNumber() decides what
 * counts as a numbered port, and both comPortPath() and the sort in comPortList() rest on it.
 */
#include "link/com_port_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velna {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (upper(text[i]) != upper(prefix[i])) return false;
  }
  return true;
}

// The four hexadecimal digits after `key` ("VID_"), in lower case; empty
// when they are not there.
std::string hexAfter(std::string_view id, std::string_view key) {
  // The lengths are added on the left because subtracting them from a short id's size would wrap
  // around.
  for (std::size_t at = 0; at + key.size() + 4 <= id.size(); ++at) {
    if (!startsWithIgnoringCase(id.substr(at), key)) continue;
    std::string digits;
    for (const char c : id.substr(at + key.size(), 4)) {
      // The first place where the key occurs decides; a later one is not tried.
      if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
      digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return digits;
  }
  return "";
}

}  // namespace

std::optional<int> comPortNumber(std::string_view name) {
  if (!startsWithIgnoringCase(name, "COM")) return std::nullopt;
  const std::string_view digits = name.substr(3);
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars stops quietly at the first character it cannot use, so `end` must be the end of the
  // text: "COM3x" is refused. So are "COM03" and a number too large for int.
  if (digits.empty() || digits.front() == '0' || error != std::errc() ||
      end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return number;
}

std::string comPortPath(std::string_view name) {
  // Dropping the prefix first keeps it from being doubled: \\.\com12 gives \\.\COM12. A name
  // without a port number is returned as it came.
  const std::string_view bare =
      startsWithIgnoringCase(name, kDevicePrefix) ? name.substr(kDevicePrefix.size()) : name;
  const std::optional<int> number = comPortNumber(bare);
  if (!number) return std::string(name);
  // Windows opens COM10 and above only with this prefix, and accepts it for the lower numbers too.
  return std::string(kDevicePrefix) + "COM" + std::to_string(*number);
}

// An id containing VID_12AB&PID_34CD gives "12ab:34cd"; if either half is missing the result is
// empty.
std::string usbIdOf(std::string_view hardwareId) {
  const std::string vendor = hexAfter(hardwareId, "VID_");
  const std::string product = hexAfter(hardwareId, "PID_");
  if (vendor.empty() || product.empty()) return "";
  return vendor + ":" + product;
}

std::vector<SerialDeviceInfo> comPortList(const std::vector<std::string>& present,
                                          const std::vector<ComPortNaming>& namings,
                                          const std::function<bool(const std::string& port)>& inUse) {
  std::vector<std::string> ports = present;
  // Numbers compare as integers, so COM9 comes before COM10. Names without a number follow the
  // numbered ones, in text order.
  const auto before = [](const std::string& a, const std::string& b) {
    const std::optional<int> x = comPortNumber(a);
    const std::optional<int> y = comPortNumber(b);
    if (x && y) return *x < *y;
    if (x || y) return x.has_value();
    return a < b;
  };
  std::sort(ports.begin(), ports.end(), before);
  // unique drops only equal neighbours, so the sort has to come first.
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  std::vector<SerialDeviceInfo> devices;
  for (const std::string& port : ports) {
    SerialDeviceInfo device;
    device.path = port;
    // The first naming with exactly this port name is used; a port without one is still listed.
    const auto naming = std::find_if(namings.begin(), namings.end(),
                                     [&port](const ComPortNaming& n) { return n.port == port; });
    if (naming != namings.end()) {
      device.description = naming->friendlyName;
      device.usbId = usbIdOf(naming->hardwareId);
    }
    if (inUse(port)) device.holder = "another program";
    device.permitted = true;
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace velna
