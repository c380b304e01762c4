// What the user is told when the serial device fails: the one place that
// turns the operating system's error numbers of the device into the
// program's failure kinds and the reason of the location suffix.
#pragma once

#include <string>
#include <string_view>

#include "base/lifetime/fatal_error.h"
#include "link/serial_port.h"

namespace velna {

struct SerialFailure {
  FatalError kind;
  std::string reason;  // short English text for the location suffix
};

// A failure while opening or setting up the device, from the error number of
// the failing call (an errno value; Linux). `holder` names the process
// holding a busy device, e.g. "process 812 (picocom)", or is empty when it
// is not visible. `found` lists the serial devices there are, for a device
// that does not exist: "no such device; found: /dev/ttyUSB0"; empty adds
// nothing.
[[nodiscard]] SerialFailure openFailure(int osError, std::string_view holder = {},
                                        std::string_view found = {});

// The reports openFailure gives, for a system whose error codes the caller
// sorts itself: a device that does not exist ("no such device", with
// `found` as above), one in use ("busy: ...", `holder` as above), and any
// other reason an open or set-up failed (the system's reason, os_reasons.h).
[[nodiscard]] SerialFailure missingDevice(std::string_view found);
[[nodiscard]] SerialFailure busyDevice(std::string_view holder);
[[nodiscard]] SerialFailure unavailableDevice(std::string reason);

// "the acknowledgement of item 3", "DC1", ...
[[nodiscard]] std::string awaitingText(const Awaiting& awaiting);

// The report of a wait for the organizer that ran out of time, e.g.
// "Timed out (awaiting DC1 from /dev/ttyUSB0: no answer for 120 s)".
[[nodiscard]] std::string timeoutReport(const Awaiting& awaiting, std::string_view device,
                                        long seconds);

// The device took the open but not the line settings.
[[nodiscard]] SerialFailure settingsRefused();

// What the line reports while the port is open.
enum class LineFault {
  Marked,   // the driver marked a break, framing or parity error
  Counted,  // the driver counted a framing, parity or break error
  Overrun,  // the driver counted an overrun of the UART's receiver
  Vanished  // the device hung up or went away
};
[[nodiscard]] SerialFailure lineFailure(LineFault fault);

// Characters were lost before the port could take them: the driver counted
// an overrun of its own buffer.
[[nodiscard]] SerialFailure overflowFailure();

}  // namespace velna
