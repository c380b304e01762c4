// The serial port: the program's only connection to the organizer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "link/port_failure.h"

namespace velna {

// The two fixed line configurations: 9600 baud, 8 data bits, no parity,
// RTS off, CTS/DSR/CD ignored; two stop bits for Backup, one for Restore.
enum class SerialConfig { Backup, Restore };

// What a read waits for: named in the report of a wait that runs out of time.
struct Awaiting {
  enum class What {
    Organizer,        // the organizer's next character
    StartCharacters,  // a backup's two start characters
    Ready,            // the DC1 that answers a restore's start line
    Acknowledgement,  // the answer to item `item` of a restore
    EndOfPause,       // DC1 or "#" after the organizer's DC3
  };
  What what = What::Organizer;
  long item = 0;  // Acknowledgement: the item's number, from 1
};

// Abstract so the link logic can run against a fake organizer in tests; the
// real implementation is DeviceSerialPort (device_serial_port.h).
//
// Calling order: open, any mix of the other operations, close. Every call
// that can fail returns its failure as a value (port_failure.h): a device
// failure, a wait for the organizer that ran out of time, or a stop request
// that came while the port waited. The port ends nothing itself; its
// callers turn a failure into the program's ending (endProgramOn).
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens and configures the device, keeping the settings it had for close;
  // the receive buffer starts empty. An open port is closed first.
  // Failure: Device with DeviceUnavailable ("opening DEVICE: reason").
  [[nodiscard]] virtual PortStatus open(SerialConfig config) = 0;
  // Blocks until `count` characters have been taken from the receive buffer,
  // without a time limit unless the port was given one, and returns them in
  // arrival order. Before each character a line error or an overrun of the
  // UART fails the read (DeviceIoError), else a character lost from the
  // driver's buffer does (CommunicationBufferOverflow), with the characters
  // taken before it.
  [[nodiscard]] virtual PortRead readChars(int count) = 0;
  // Queues the bytes for sending, unchanged; waits only while the transmit
  // buffer is full. Failure: the device went away (DeviceIoError).
  [[nodiscard]] virtual PortStatus write(std::string_view bytes) = 0;
  // write(text) followed by one CR, never an LF: one write of both. The
  // protocol's short lines ("#", DC1, DC3) are put together on the stack.
  [[nodiscard]] PortStatus writeLine(std::string_view text) {
    if (text.size() < kShortLine) {
      std::array<char, kShortLine> line;
      std::copy(text.begin(), text.end(), line.begin());
      line[text.size()] = '\r';
      return write(std::string_view(line.data(), text.size() + 1));
    }
    std::string line(text);
    line.push_back('\r');
    return write(line);
  }
  // Received characters waiting, 0 to 256, true at the moment of the call:
  // those in the receive buffer and those the driver still holds for it,
  // counted up to 256. A port whose last read drained the driver, and that
  // has neither waited nor sent since, may count the driver as still empty
  // (as a driver that has not yet passed on its latest arrivals counts
  // them). Never waits, never fails.
  [[nodiscard]] virtual int pendingCount() = 0;
  // Queues the characters of `run` in order as write does, but stops before
  // any character after the first once `waiting` or more received characters
  // wait, as pendingCount and write of one character at a time would; a
  // port may also stop there once a stop request is pending, for the
  // caller's check point to honour. Gives how many characters were queued.
  // The first character is queued whatever waits; every later one only after
  // a count taken once the characters before it were queued. A port may hand
  // several characters on together under one count, read right before them,
  // so with `waiting` or more already waiting only the first goes out.
  [[nodiscard]] virtual PortRun writeRun(std::string_view run, int waiting) {
    PortRun result;
    for (; result.sent < run.size(); ++result.sent) {
      if (result.sent > 0 && pendingCount() >= waiting) break;
      result.failure = write(run.substr(result.sent, 1));
      if (result.failure) break;
    }
    return result;
  }
  // A hint from the reader: the next `count` characters are sure to come
  // without anything sent first (the known rest of a record). A port on a
  // slow line may then let several of them gather in the driver before it
  // wakes, instead of waking for each, short of the last of them, which it
  // takes as soon as it arrives. The reads hand over the same characters;
  // the hint is used up as they are read and ends at the next write.
  virtual void expect(int count) { (void)count; }
  // Names what the reads that follow wait for, until the next call; a port
  // that waits without a time limit has no use for it.
  virtual void awaiting(const Awaiting& what) { (void)what; }
  // Sends everything still queued, drops DTR and RTS, puts back the line
  // settings open found on the device (DTR and RTS stay off) and releases
  // the device. A stop request while it waits for the line cuts the sending
  // short, still does the rest, and is returned. Does nothing when the port
  // is not open.
  [[nodiscard]] virtual PortStatus close() = 0;

 private:
  static constexpr std::size_t kShortLine = 16;
};

}  // namespace velna
