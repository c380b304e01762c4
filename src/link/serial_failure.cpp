#include "link/serial_failure.h"

#include <cerrno>
#include <cstring>

namespace velna {

namespace {

SerialFailure unavailable(std::string reason) {
  return {FatalError::DeviceUnavailable, std::move(reason)};
}

std::string busyReason(std::string_view holder) {
  if (holder.empty()) return "busy: another program is using it";
  return "busy: in use by " + std::string(holder);
}

std::string systemReason(int osError) {
  std::string text = std::strerror(osError);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

SerialFailure openFailure(int osError, std::string_view holder) {
  switch (osError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return unavailable("no such device");
    case EACCES:
    case EPERM:
      return unavailable("permission denied: the user needs access to the device, usually the dialout group");
    case EBUSY:
    case EWOULDBLOCK:
      return unavailable(busyReason(holder));
    case ENOTTY:
      return unavailable("not a terminal");
    default:
      return unavailable(systemReason(osError));
  }
}

SerialFailure settingsRefused() {
  return unavailable("the device refused the line settings 9600 baud, 8 data bits, no parity");
}

SerialFailure lineFailure(LineFault fault) {
  switch (fault) {
    case LineFault::Marked:
      return {FatalError::DeviceIoError, "framing, parity or break error on the line"};
    case LineFault::Counted:
      return {FatalError::DeviceIoError, "framing, parity or break error counted by the driver"};
    case LineFault::Vanished:
      return {FatalError::DeviceIoError, "the device went away"};
  }
  return {FatalError::DeviceIoError, "line error"};
}

SerialFailure overflowFailure() {
  return {FatalError::CommunicationBufferOverflow, "characters were lost: the driver's receiver overran"};
}

}  // namespace velna
