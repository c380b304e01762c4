// How the receive loop answers the source of its characters: on the line,
// the organizer; for a stored capture, no one.
#pragma once

#include <optional>
#include <string_view>

#include "backup/receive_flow_control.h"
#include "link/serial_port.h"

namespace velna {

// Abstract so that the loop answers a live organizer and a stored capture
// alike.
class Replier {
 public:
  virtual ~Replier() = default;
  // The next `count` characters are sure to come (SerialPort::expect).
  virtual void expect(int count) = 0;
  // A check of the characters waiting while a record's data arrives: the
  // pause and resume requests (ReceiveFlowControl::poll). Returns the
  // line's failure.
  [[nodiscard]] virtual PortStatus pollFlow() = 0;
  // Sends `line` to the organizer (SerialPort::writeLine): the "#" that
  // acknowledges an item. Returns the line's failure.
  [[nodiscard]] virtual PortStatus answer(std::string_view line) = 0;
};

// The answers of a live backup, on its port. `port` must outlive it.
class LineReplier final : public Replier {
 public:
  explicit LineReplier(SerialPort& port) : port_(port), flow_(port) {}
  void expect(int count) override { port_.expect(count); }
  [[nodiscard]] PortStatus pollFlow() override { return flow_.poll(); }
  [[nodiscard]] PortStatus answer(std::string_view line) override {
    return port_.writeLine(line);
  }
  // The latest pause request has not been followed by a resume.
  [[nodiscard]] bool pauseSent() const { return flow_.pauseSent(); }

 private:
  SerialPort& port_;
  ReceiveFlowControl flow_;
};

// A stored capture's: no one listens, and nothing ever waits to pause.
class SilentReplier final : public Replier {
 public:
  void expect(int /*count*/) override {}
  [[nodiscard]] PortStatus pollFlow() override { return std::nullopt; }
  [[nodiscard]] PortStatus answer(std::string_view /*line*/) override { return std::nullopt; }
};

}  // namespace velna
