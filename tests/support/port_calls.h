// The serial port's calls as tests make them: a call that must not fail
// fails the test with what it returned instead.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "link/serial_port.h"
#include "support/fakes.h"

namespace velna {

// A failure as test messages show it: "Device: receiving from ...",
// "TimedOut: Timed out (...)", "Stopped".
inline void PrintTo(const PortFailure& failure, std::ostream* os) {
  switch (failure.kind) {
    case PortFailure::Kind::Device: *os << "Device: " << failure.text; return;
    case PortFailure::Kind::TimedOut: *os << "TimedOut: " << failure.text; return;
    case PortFailure::Kind::Stopped: *os << "Stopped"; return;
  }
}

namespace testing {

inline void ok(const PortStatus& status) { EXPECT_EQ(status, std::nullopt); }

// The characters `count` reads gave; a failure fails the test.
inline std::string read(SerialPort& port, int count) {
  PortRead got = port.readChars(count);
  ok(got.failure);
  return got.chars;
}

// Makes the call and, as the transfers do, ends the program on its failure:
// the exit status it ended with, or nullopt when the call did not fail.
inline std::optional<int> endingOf(Harness& harness, const std::function<PortStatus()>& call) {
  return harness.runUntilExit([&] { endOnFailure(harness.end, call()); });
}

}  // namespace testing
}  // namespace velna
