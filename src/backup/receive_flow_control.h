// The PC's pause and resume requests to the organizer while a backup
// receives a record's data.
#pragma once

#include "base/lifetime/program_end.h"
#include "link/serial_port.h"

namespace velna {

// The PC's pause (DC3) and resume (DC1) requests while it receives data.
class ReceiveFlowControl {
 public:
  // `port` and `end`, through which a failure of the port ends the
  // program, must outlive this object.
  ReceiveFlowControl(SerialPort& port, ProgramEnd& end) : port_(&port), end_(&end) {}
  // For a source that never holds characters back (a stored capture):
  // nothing ever waits, so poll never sends anything.
  ReceiveFlowControl() = default;
  void reset() { pauseSent_ = false; }
  // More than 192 waiting: the line DC3, pauseSent set (at every such poll).
  // Then, on a second reading of the count: pauseSent and fewer than 48
  // waiting: the line DC1, pauseSent cleared.
  void poll() {
    if (port_ != nullptr) pollPort();
  }
  [[nodiscard]] bool pauseSent() const { return pauseSent_; }

 private:
  void pollPort();

  SerialPort* port_ = nullptr;
  ProgramEnd* end_ = nullptr;
  bool pauseSent_ = false;
};

}  // namespace velna
