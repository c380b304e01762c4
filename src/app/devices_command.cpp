/*
 * Turns the list of serial devices into text for people and picks the device of a transfer
 * command. The list comes from findSerialDevices under environment.systemRoot and is read afresh
 * by each command. For `velna devices` it becomes one line per device on standard output; for a
 * transfer it goes to chooseSerialDevice, and to the report on standard error when nothing fits.
 * chooseCommandDevice has to succeed before options.serialDevice can be relied on.
 */
#include "app/devices_command.h"

#include <cstdio>
#include <optional>

#include "app/command_line.h"
#include "base/files/standard_streams.h"
#include "base/lifetime/fatal_error.h"
#include "base/text/messages.h"
#include "base/text/shown_text.h"
#include "link/serial_failure.h"

namespace velna {

namespace {

// Applies to each field separately, so a whole line may be longer.
constexpr std::size_t kLongestShown = 80;

// The separator goes in only between two fields that have text, so a skipped field leaves no gap
// of four blanks.
void add(std::string& line, const std::string& field) {
  if (field.empty()) return;
  if (!line.empty()) line += "  ";
  line += field;
}

}  // namespace

std::string deviceLine(const SerialDeviceInfo& device) {
  std::string line;
  add(line, shownText(device.path, kLongestShown));
  // Tested here because the quotes would make an empty description a non-empty field, which add
  // would no longer drop.
  if (!device.description.empty()) add(line, "\"" + shownText(device.description, kLongestShown) + "\"");
  add(line, shownText(device.stableName, kLongestShown));
  add(line, shownText(device.driver, kLongestShown));
  // The product is joined to the USB id by a single blank, as part of one field; without an id it
  // is not shown at all.
  if (!device.usbId.empty()) {
    std::string usb = "USB " + shownText(device.usbId, kLongestShown);
    if (!device.product.empty()) usb += " \"" + shownText(device.product, kLongestShown) + "\"";
    add(line, usb);
  }
  // Tests whether a value is present, so a timer of 0 ms is still shown.
  if (device.latencyTimer) {
    add(line, latencyTimerText(*device.latencyTimer));
  }
  add(line, device.holder.empty()
                ? trLocal("free")
                : fill(trLocal("in use by %1"), {shownText(device.holder, kLongestShown)}));
  add(line, device.permitted ? trLocal("may be opened")
                             : trLocal("no access for this user (usually the dialout group: "
                                       "sudo adduser $USER dialout, then log in again)"));
  return line;
}

std::string devicesText(const std::vector<SerialDeviceInfo>& devices) {
  if (devices.empty()) return std::string(kNoSerialDevice) + "\n";
  std::string text;
  for (const SerialDeviceInfo& device : devices) text += deviceLine(device) + "\n";
  return text;
}

// An empty list borrows its reason from missingDevice; otherwise the paths found are named, with a
// longer limit because they share one text.
std::string noDeviceReport(const std::vector<SerialDeviceInfo>& devices) {
  constexpr std::size_t kLongestList = 1000;
  const std::string reason = devices.empty() ? missingDevice("").reason
                                             : fill(trLocal("only the kernel's console, used only when named; found: %1"),
                                                    {shownText(devicePaths(devices), kLongestList)});
  return fill(trLocal("%1 (choosing the device: %2)"), {reportText(FatalError::DeviceUnavailable), reason});
}

bool chooseCommandDevice(CommandOptions& options, const CommandEnvironment& environment,
                         std::string_view fromEnvironment) {
  if (options.subcommand == Subcommand::Devices || !options.serialDevice.empty()) return true;
  // The choice and the report use this same list, so the report names exactly the devices that
  // were turned down.
  const std::vector<SerialDeviceInfo> devices = findSerialDevices(environment.systemRoot);
  const std::optional<std::string> chosen = chooseSerialDevice(devices, fromEnvironment, kLastResortSerialDevice);
  if (!chosen) {
    const std::string line = std::string(kProgramName) + ": " + noDeviceReport(devices) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return false;
  }
  options.serialDevice = *chosen;
  return true;
}

// Finding no device is still a completed run: the status depends only on whether the text could be
// written.
int runDevices(const CommandEnvironment& environment) {
  const std::string text = devicesText(findSerialDevices(environment.systemRoot));
  return showOnStandardOutput(kProgramName, text, "device list") ? kStatusCompleted
                                                                  : kStatusStandardOutputFailed;
}

}  // namespace velna
