/*
 * Builds the failure kind and the English reason for each way the serial device can fail. The
 * reports of a missing, busy or refusing device all go through unavailableDevice, so they share
 * the kind DeviceUnavailable and differ only in their reason. Faults of an open line become
 * DeviceIoError instead. No function here keeps state.
 */
#include "link/serial_failure.h"

namespace velna {

namespace {
// The same words for either overrun: only the kind of the report differs.
constexpr const char* kCharactersLost = "characters were lost: the driver's receiver overran";
}  // namespace

// The reason is a string of its own, so `found` need not outlive the call.
SerialFailure missingDevice(std::string_view found) {
  if (found.empty()) return unavailableDevice("no such device");
  return unavailableDevice("no such device; found: " + std::string(found));
}

SerialFailure busyDevice(std::string_view holder) {
  if (holder.empty()) return unavailableDevice("busy: another program is using it");
  return unavailableDevice("busy: in use by " + std::string(holder));
}

SerialFailure unavailableDevice(std::string reason) {
  return {FatalError::DeviceUnavailable, std::move(reason)};
}

// `item` is read for Acknowledgement alone. The switch has no default, so a compiler that checks
// enum switches can report a new What without a case.
std::string awaitingText(const Awaiting& awaiting) {
  switch (awaiting.what) {
    case Awaiting::What::Organizer: return "the organizer's next character";
    case Awaiting::What::StartCharacters: return "the organizer's two start characters";
    case Awaiting::What::Ready: return "DC1, the organizer's ready";
    case Awaiting::What::Acknowledgement:
      return "the acknowledgement of item " + std::to_string(awaiting.item);
    case Awaiting::What::EndOfPause: return "the end of a pause (DC1 or #)";
  }
  return "the organizer";
}

// Gives text only, without a failure kind. Item 3 on COM3 after 120 seconds: "Timed out (awaiting
// the acknowledgement of item 3 from COM3: no answer for 120 s)".
std::string timeoutReport(const Awaiting& awaiting, std::string_view device, long seconds) {
  return "Timed out (awaiting " + awaitingText(awaiting) + " from " + std::string(device) +
         ": no answer for " + std::to_string(seconds) + " s)";
}

SerialFailure settingsRefused() {
  return unavailableDevice("the device refused the line settings 9600 baud, 8 data bits, no parity");
}

SerialFailure lineFailure(LineFault fault) {
  switch (fault) {
    case LineFault::Marked:
      return {FatalError::DeviceIoError, "framing, parity or break error on the line"};
    case LineFault::Counted:
      return {FatalError::DeviceIoError, "framing, parity or break error counted by the driver"};
    case LineFault::Overrun:
      return {FatalError::DeviceIoError, kCharactersLost};
    case LineFault::Vanished:
      return {FatalError::DeviceIoError, "the device went away"};
  }
  // Reached only by a value outside the enumerators.
  return {FatalError::DeviceIoError, "line error"};
}

SerialFailure overflowFailure() {
  return {FatalError::CommunicationBufferOverflow, kCharactersLost};
}

}  // namespace velna
