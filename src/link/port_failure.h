// How the serial port's operations fail: the value each one that can fail
// returns, and the one function that turns it into the program's ending,
// which only the transfers and the command mode call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/lifetime/fatal_error.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

// Why a port operation did not do all it was asked.
struct PortFailure {
  enum class Kind {
    Device,    // the device failed: `error`, told with `text` as its location
    TimedOut,  // a wait for the organizer ran out of time: `text` is the report
    Stopped,   // a stop request came while the port waited: `stop`
  };
  Kind kind = Kind::Device;
  FatalError error = FatalError::DeviceIoError;
  // Device: where and why, e.g. "receiving from /dev/ttyS0: the device went
  // away"; TimedOut: the whole report (timeoutReport, serial_failure.h).
  std::string text;
  StopRequest stop = StopRequest::None;

  [[nodiscard]] static PortFailure device(FatalError error, std::string location) {
    return {Kind::Device, error, std::move(location)};
  }
  [[nodiscard]] static PortFailure timedOut(std::string report) {
    return {Kind::TimedOut, FatalError::DeviceIoError, std::move(report)};
  }
  [[nodiscard]] static PortFailure stopped(StopRequest stop) {
    return {Kind::Stopped, FatalError::DeviceIoError, {}, stop};
  }
  friend bool operator==(const PortFailure&, const PortFailure&) = default;
};

// What an operation that returns nothing else gives: none when it did all
// it was asked.
using PortStatus = std::optional<PortFailure>;

// What a read gives: every character asked for, or those taken before
// `failure`.
struct PortRead {
  std::string chars;
  PortStatus failure;
};

// What a run of characters handed on gives: how many went, and what
// stopped the rest, if it was a failure.
struct PortRun {
  std::size_t sent = 0;
  PortStatus failure;
};

// Ends the program as the failure says: a device failure with its fatal
// report, a wait that ran out of time by giving up with its report, a stop
// request by honouring it.
[[noreturn]] void endProgramOn(ProgramEnd& end, const PortFailure& failure);

// endProgramOn when there is a failure; otherwise returns.
inline void endOnFailure(ProgramEnd& end, const PortStatus& status) {
  if (status) endProgramOn(end, *status);
}

// The characters read, or the program's ending on a failure.
[[nodiscard]] inline std::string charsOrEnd(ProgramEnd& end, PortRead read) {
  endOnFailure(end, read.failure);
  return std::move(read.chars);
}

}  // namespace velna
