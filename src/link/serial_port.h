// The serial port: the program's only connection to the organizer.
#pragma once

#include <string>
#include <string_view>

#include "shell/program_end.h"

namespace velna {

// The two fixed line configurations: 9600 baud, 8 data bits, no parity,
// RTS off, CTS/DSR/CD ignored; two stop bits for Backup, one for Restore.
enum class SerialConfig { Backup, Restore };

// Abstract so the link logic can run against a fake organizer in tests; the
// real implementation is TermiosSerialPort (termios_serial_port.h).
//
// Calling order: open, any mix of the other operations, close. Every failure
// of the device ends the program through the program-end facility; no
// operation returns an error.
class SerialPort : public Closable {
 public:
  virtual ~SerialPort() = default;

  // Opens and configures the device; the receive buffer starts empty.
  // Failure: fatalError(DeviceUnavailable).
  virtual void open(SerialConfig config) = 0;
  // Blocks until `count` characters have been taken from the receive buffer,
  // without a time limit, and returns them in arrival order. Before each
  // character a line error ends the program (DeviceIoError), else a lost
  // character does (CommunicationBufferOverflow). A stop request ends the
  // program while it waits.
  [[nodiscard]] virtual std::string readChars(int count) = 0;
  // Queues the bytes for sending, unchanged; waits only while the transmit
  // buffer is full.
  virtual void write(std::string_view bytes) = 0;
  // write(text) followed by one CR, never an LF.
  void writeLine(std::string_view text) {
    std::string line(text);
    line.push_back('\r');
    write(line);
  }
  // Received characters waiting, 0 to 256, true at the moment of the call.
  // Never waits, never fails.
  [[nodiscard]] virtual int pendingCount() = 0;
  // Sends everything still queued, drops DTR and RTS, releases the device.
  // Does nothing when the port is not open.
  void close() override = 0;
};

}  // namespace velna
