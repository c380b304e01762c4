// A Windows COM port for the unit tests of the Windows serial port, on the
// comm calls of comm_port.h: the driver's queues, its error flags and the
// DCB it keeps are the test's; every call of set-up and ending is logged;
// any call can be made to fail with a Win32 error code. Reads and writes
// never block: a read under way ends once the test puts characters in the
// queue, and a wait only looks, after calling the test's onWait.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/lifetime/stop_requests.h"
#include "link/comm_port.h"
#include "link/serial_device.h"

namespace velna::testing {

struct FakeComm {
  // `stops` ends a port that would wait for ever (a failure of the test).
  explicit FakeComm(StopRequests& stops);

  // Opening: the error CreateFileW gives (0: none), the paths it was asked
  // for, and the ports there are.
  int openError = 0;
  std::vector<std::string> openedPaths;
  std::string portsFound = "COM1, COM4";

  // The DCB the driver keeps, and what it makes of a SetCommState before a
  // GetCommState reads it back (none: it keeps every field).
  CommLineState state;
  std::function<void(CommLineState&)> readBack;
  CommTimeouts timeouts;

  // Calls that fail, by name, with their code: "getState", "setState",
  // "getTimeouts", "setTimeouts", "SETDTR", "CLRRTS", "CLRDTR", "purge", "clearErrors",
  // "flush", "read" (a read started or under way), "write" (likewise).
  std::map<std::string, int> failing;
  // The read or the write under way ends with this code (0: none), once.
  int readUnderWayEnds = 0;
  int writeUnderWayEnds = 0;
  // "getState", "setState", "setQueueSizes", "getTimeouts", "setTimeouts", "SETDTR",
  // "CLRRTS", "CLRDTR", "purge in", "purge out", "purge in out", "flush",
  // "cancel read", "cancel write", "close", in order.
  std::vector<std::string> calls;

  // Receiving: the driver's queue and its error flags since the last
  // ClearCommError, which clears them.
  std::string inbound;
  unsigned errors = 0;
  std::vector<std::size_t> readCapacities;  // what each read asked for

  // Sending: what the writes handed over; what the driver reports it has
  // not sent (cbOutQue), which grows by every write unless the driver counts
  // only its own queue; whether a write stays under way until the line has
  // sent its writeLeft bytes.
  std::string written;
  int outQueue = 0;
  bool queueCountsWrites = true;
  bool writesWait = false;
  int writeLeft = 0;
  std::vector<std::size_t> writeSizes;  // of each write handed over
  std::vector<int> heldAfterWrites;     // cbOutQue right after each write
  int outQueueAtFlush = -1;             // cbOutQue when FlushFileBuffers came

  // Called at every wait of the port before it looks: the line sends, the
  // organizer answers, the user presses the break key.
  std::function<void(FakeComm&)> onWait;
  int waits = 0;

  StopRequests& stops;

  // The state of the transfers under way.
  char* readInto = nullptr;
  std::size_t readCapacity = 0;
  bool readUnderWay = false;
  bool readCancelled = false;
  std::size_t writeCount = 0;
  bool writeUnderWay = false;
  bool writeCancelled = false;
};

// CreateFileW and the words for codes ("system error N") over `comm`.
class FakeCommSystem final : public CommSystem {
 public:
  explicit FakeCommSystem(FakeComm& comm) : comm_(comm) {}
  [[nodiscard]] Opened open(const std::string& path) override;
  [[nodiscard]] std::string reason(int error) const override;
  [[nodiscard]] std::string portsFound() const override { return comm_.portsFound; }

 private:
  FakeComm& comm_;
};

// Opens a CommDevice on `comm` (which must outlive it) as the Windows
// system's opener does; with `nameFound` a missing port names those found.
[[nodiscard]] DeviceOpener fakeCommOpener(FakeComm& comm, bool nameFound = true);

}  // namespace velna::testing
