// The device under the serial port: the calls the port makes on a tty, as a
// seam. Abstract so the port's receiving and sending can run against a fake
// device in tests (one whose error counters grow on demand); the real one is
// TermiosDevice (termios_device.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/line_marks.h"
#include "link/serial_failure.h"
#include "link/serial_port.h"

namespace velna {

enum class IoStatus { Done, WouldBlock, Gone };

struct IoResult {
  std::size_t count = 0;  // bytes moved when Done
  IoStatus status = IoStatus::Done;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // For poll only: readable while the driver holds received bytes, writable
  // while it takes more, hung up when the device is gone.
  [[nodiscard]] virtual int fd() const = 0;

  // Non-blocking; moves at most `capacity` or `count` bytes. Gone for a
  // hang-up (a read of 0 bytes) or an I/O error. A read that moves fewer
  // than `capacity` bytes has taken everything the driver held, as a tty's
  // line discipline gives it.
  [[nodiscard]] virtual IoResult read(char* buffer, std::size_t capacity) = 0;
  [[nodiscard]] virtual IoResult write(const char* bytes, std::size_t count) = 0;

  // Received bytes the driver holds and the program has not read (TIOCINQ),
  // or nullopt when the driver does not tell.
  [[nodiscard]] virtual std::optional<int> inputQueued() = 0;
  // Bytes the driver still holds for sending (TIOCOUTQ), or nullopt when
  // the driver does not tell.
  [[nodiscard]] virtual std::optional<int> outputQueued() = 0;
  // The driver's error counters (TIOCGICOUNT), or nullopt when it has none.
  [[nodiscard]] virtual std::optional<LineErrorCounts> errorCounts() = 0;

  // Waits until the driver has sent everything (tcdrain). False when the
  // device is gone.
  virtual bool drain() = 0;
  // Drops what the driver holds for sending.
  virtual void discardOutput() = 0;
  // DTR and RTS off; a device without modem lines or a gone one is ignored.
  virtual void dropModemLines() = 0;
  // Asks the driver to pass received characters on at once while the port
  // holds the device (a USB adapter's latency timer at 1 ms instead of its
  // 16), noting what it found; a device without such a setting, or one that
  // refuses, keeps its own, which is no error. restoreLatency puts back what
  // lowerLatency found, and does nothing after a refusal or on a gone device.
  virtual void lowerLatency() = 0;
  virtual void restoreLatency() = 0;
};

struct OpenedDevice {
  std::unique_ptr<SerialDevice> device;  // null exactly when `failure` is set
  std::optional<SerialFailure> failure;
};

// Opens the device at a path in a configuration, discarding everything it
// held in both directions.
using DeviceOpener = std::function<OpenedDevice(const std::string& path, SerialConfig config)>;

}  // namespace velna
