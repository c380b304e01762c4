// The receiving half of the serial port over a device: the 256-character
// receive buffer, which takes from the driver only as much as it has room
// for while the rest waits in the driver; what the line reported (marks,
// the driver's error counters, a hang-up); and the pace the characters come
// at, which decides whether expected characters may gather in the driver.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "link/port_clock.h"
#include "link/serial_device.h"
#include "link/serial_failure.h"
#include "link/serial_receive_buffer.h"
#include "link/wire.h"

namespace velna {

// `device` and `clock` must outlive the receiver.
class PortReceiver {
 public:
  PortReceiver(SerialDevice& device, const PortClock& clock);
  PortReceiver(const PortReceiver&) = delete;
  PortReceiver& operator=(const PortReceiver&) = delete;

  // Moves characters from the buffer into `chars`, oldest first, until it
  // holds `count` or the buffer is empty. A line error or a loss marked
  // before a character is returned instead of it.
  [[nodiscard]] std::optional<SerialFailure> takeBuffered(std::string& chars, std::size_t count);
  // True when the driver may still hold input that no wait will report
  // again (or the device is gone, which the next take reports at once).
  [[nodiscard]] bool mayHoldInput() const { return inputUnreported_ || gone_; }
  // Reads what the driver holds into the buffer. True when the buffer got
  // characters or a mark; false when the driver had nothing to give.
  [[nodiscard]] bool takeFromDevice();
  // How long to sleep so that expected characters gather in the driver, all
  // but the last of them, up to 8, on a line whose characters trickle in;
  // 0 when there is nothing to gather or the port has something to send.
  [[nodiscard]] int gatherMillis(bool sending) const;
  // Received characters waiting, up to 256: the buffer's and the driver's.
  [[nodiscard]] int pendingCount();

  // The next `count` characters are sure to come (SerialPort::expect).
  void expect(int count) { expected_ = std::max(count, 0); }
  // A write ends the hint.
  void endHint() { expected_ = 0; }
  // What a wait on the device reported.
  void noteWoken(const DeviceWoken& woken);
  // The port is about to hand the device bytes for sending: what the driver
  // holds from then on may be the organizer's answer, and the pace seen so
  // far is over.
  void noteSending();
  // The device went away (a hang-up, or a write that found it gone).
  void noteGone() { noteFault(LineFault::Vanished); }
  [[nodiscard]] bool gone() const { return gone_; }

 private:
  void checkErrorCounts();
  void noteFault(LineFault cause);
  void noteArrivalPace(std::size_t count);
  [[nodiscard]] int heldByDriver();

  SerialDevice& device_;
  const PortClock& clock_;
  ReceiveBuffer received_;
  std::optional<LineFault> fault_;
  LineErrorCounts countsBefore_;
  std::array<char, wire::kReceiveBufferSize> raw_{};
  // The driver may still hold input: the last wait reported some, or the
  // last read filled the buffer. The next read then comes before any wait,
  // which would only report it again.
  bool inputUnreported_ = false;
  // The last read from the driver drained it, and since then the port has
  // neither waited nor written: what the driver holds now arrived after
  // that read, as if the driver had not yet passed it on.
  bool drainedSinceRead_ = false;
  // Characters sure to come (expect), less those read since.
  int expected_ = 0;
  // When the last read since the last write took characters, and how many
  // reads in a row since then were slow.
  std::optional<PortClock::TimePoint> lastArrival_;
  int slowReads_ = 0;
  bool gone_ = false;
};

}  // namespace velna
