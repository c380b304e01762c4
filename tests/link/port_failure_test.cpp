// A failure of the port as the program's ending: the report, the status of
// its kind, and the port closed on the way.
#include "link/port_failure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/text/texts.h"
#include "support/fakes.h"
#include "support/port_calls.h"

namespace velna {
namespace {

// Each case builds a fresh console, program end and open port, then lets endOnFailure finish the
// program and looks at the status, the screen and the port.
TEST(PortFailureEnding, EachKindEndsTheProgramAsItsOwnEnding) {
  struct Case {
    const char* name;
    PortFailure failure;
    StopRequest pending;
    std::string screen;
    int status;
  };
  const Case cases[] = {
      {"a device failure",
       PortFailure::device(FatalError::DeviceIoError, "receiving from /dev/ttyS0: the device went away"),
       StopRequest::None, "\r\nDevice I/O error (receiving from /dev/ttyS0: the device went away)\r\n", 1},
      {"a wait that ran out of time",
       PortFailure::timedOut("Timed out (awaiting DC1 from /dev/ttyS0: no answer for 3 s)"),
       StopRequest::None,
       "\r\nTimed out (awaiting DC1 from /dev/ttyS0: no answer for 3 s)\r\n", 2},
      {"a break", PortFailure::stopped(StopRequest::Break), StopRequest::Break, std::string(texts::kBreak),
       kStatusSignalBase + kSignalBreak},
      {"a termination", PortFailure::stopped(StopRequest::Terminate), StopRequest::Terminate, "",
       kStatusSignalBase + kSignalTerminate},
  };
  for (const Case& c : cases) {
    StopRequests stops;
    testing::FakeConsole console;
    // The second and third numbers are the statuses that the device failure (1) and the timeout
    // (2) expect. The two stops expect kStatusSignalBase plus the signal's number instead.
    ProgramEnd end{console, stops, EndingPolicy{0, 1, 2, true, false}};
    console.attach(end);
    testing::FakePort port{&end, &stops};
    testing::ok(port.open(SerialConfig::Backup));
    // Requested only after the open, so that the ending starts from an open port in every case.
    if (c.pending != StopRequest::None) stops.request(c.pending);
    EXPECT_EQ(testing::exitStatusOf([&] { endOnFailure(end, c.failure); }), c.status) << c.name;
    EXPECT_EQ(console.screen(), c.screen) << c.name;
    // Nothing in this test closes the port; the ending has to do it through the pointer the port
    // was given.
    EXPECT_FALSE(port.isOpen()) << c.name;
  }
}

// Without a failure both helpers return to the caller: charsOrEnd hands back the characters read,
// the body runs to its end, and runUntilExit therefore has no status to give.
TEST(PortFailureEnding, NoFailureEndsNothing) {
  testing::Harness h;
  EXPECT_EQ(h.runUntilExit([&] {
    endOnFailure(h.end, std::nullopt);
    EXPECT_EQ(charsOrEnd(h.end, PortRead{"ab", std::nullopt}), "ab");
  }),
            std::nullopt);
  EXPECT_EQ(h.console.screen(), "");
}

}  // namespace
}  // namespace velna
