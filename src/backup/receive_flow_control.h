// The PC's pause and resume requests to the organizer while a backup
// receives a record's data.
#pragma once

#include "link/serial_port.h"

namespace velna {

// The PC's pause (DC3) and resume (DC1) requests while it receives data.
class ReceiveFlowControl {
 public:
  // `port` must outlive this object.
  explicit ReceiveFlowControl(SerialPort& port) : port_(port) {}
  void reset() { pauseSent_ = false; }
  // More than 192 waiting: the line DC3, pauseSent set (at every such poll).
  // Then, on a second reading of the count: pauseSent and fewer than 48
  // waiting: the line DC1, pauseSent cleared. Returns the failure of a
  // write, which sends nothing more.
  [[nodiscard]] PortStatus poll();
  [[nodiscard]] bool pauseSent() const { return pauseSent_; }

 private:
  SerialPort& port_;
  bool pauseSent_ = false;
};

}  // namespace velna
