// The serial port on a Linux tty device (a built-in UART, a USB adapter or a
// pseudo-terminal): termios settings, exclusive use, a receiver thread that
// fills the 256-character receive buffer as characters arrive, a sender that
// keeps at most 512 characters in flight.
#pragma once

#include <memory>
#include <string>

#include "shell/program_end.h"
#include "shell/stop_requests.h"
#include "link/serial_port.h"

namespace velna {

class TermiosSerialPort final : public SerialPort {
 public:
  // `device` is the path to open (the serialDevice setting). `end` receives
  // the port's fatal failures and its open/closed registration; `stops`
  // wakes every wait. Both must outlive the port.
  TermiosSerialPort(std::string device, ProgramEnd& end, const StopRequests& stops);
  ~TermiosSerialPort() override;
  TermiosSerialPort(const TermiosSerialPort&) = delete;
  TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

  void open(SerialConfig config) override;
  [[nodiscard]] std::string readChars(int count) override;
  void write(std::string_view bytes) override;
  [[nodiscard]] int pendingCount() override;
  void close() override;

 private:
  struct Impl;
  // Ends the open port: drops the modem lines, stops the threads, releases
  // the device.
  void release();

  const std::string device_;
  ProgramEnd& end_;
  const StopRequests& stops_;
  std::unique_ptr<Impl> impl_;
  // Set while close waits for the transmit buffer; a close from the ending
  // path in that wait then releases the port without sending the rest.
  bool closing_ = false;
};

}  // namespace velna
