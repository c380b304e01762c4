// The device under the serial port: the calls the port makes on the
// system's serial device, as a seam. Abstract so the port's receiving and
// sending can run against a fake device in tests (one whose error counters
// grow on demand); the real ones are TermiosDevice (a Linux tty,
// termios_device.h) and CommDevice (a Windows COM port, comm_device.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/lifetime/stop_requests.h"
#include "link/line_marks.h"
#include "link/serial_failure.h"
#include "link/serial_port.h"

namespace velna {

enum class IoStatus { Done, WouldBlock, Gone };

struct IoResult {
  std::size_t count = 0;  // bytes moved when Done
  IoStatus status = IoStatus::Done;
};

struct ReadResult {
  std::size_t count = 0;  // received characters placed in the buffer when Done
  IoStatus status = IoStatus::Done;
  // The read took everything the driver held: it found fewer bytes than it
  // asked for.
  bool drained = false;
  // The driver reported a break, framing or parity error among them.
  bool lineError = false;
};

// What ended a wait on the device; several may hold at once.
struct DeviceWoken {
  bool readable = false;  // the driver holds received bytes
  bool writable = false;  // the driver takes more bytes for sending
  bool hungUp = false;    // the device is gone
  bool stop = false;      // a stop request is pending
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Blocks until the device is readable (when `input`) or writable (when
  // `output`), it hangs up, a stop request is pending, or `timeoutMillis`
  // milliseconds have passed (negative: no time limit). A device event that
  // happened before the call and was not reported yet ends the wait at once.
  // Without `input` and `output` it is a pause that a stop request or, where
  // the device can tell one without reading, a hang-up ends.
  [[nodiscard]] virtual DeviceWoken wait(bool input, bool output, int timeoutMillis) = 0;
  // Waits `millis` milliseconds unless a stop request comes first.
  virtual void pause(int millis) = 0;

  // Never blocks; moves at most `capacity` or `count` bytes. Gone for a
  // hang-up or an I/O error; WouldBlock when there was nothing to move. A
  // read gives the received characters, what the driver marked in the
  // stream taken out.
  [[nodiscard]] virtual ReadResult read(char* buffer, std::size_t capacity) = 0;
  [[nodiscard]] virtual IoResult write(const char* bytes, std::size_t count) = 0;

  // Received bytes the driver holds and the program has not read (TIOCINQ),
  // or nullopt when the driver does not tell.
  [[nodiscard]] virtual std::optional<int> inputQueued() = 0;
  // Bytes the driver still holds for sending (TIOCOUTQ), or nullopt when
  // the driver does not tell.
  [[nodiscard]] virtual std::optional<int> outputQueued() = 0;
  // The driver's error counters since the device was opened, or nullopt
  // when it has none.
  [[nodiscard]] virtual std::optional<LineErrorCounts> errorCounts() = 0;

  // Waits until the driver has sent everything (tcdrain). False when the
  // device is gone.
  virtual bool drain() = 0;
  // Drops what the driver holds for sending.
  virtual void discardOutput() = 0;
  // DTR and RTS off; a device without modem lines or a gone one is ignored.
  virtual void dropModemLines() = 0;
  // Puts back the line settings that open found on the device before it
  // changed them (Linux: the termios; Windows: the DCB and the timeouts),
  // once: later calls do nothing, and a device destroyed without it does it
  // itself. DTR and RTS stay as dropModemLines left them: what could raise
  // them again is left out (see each device). A device that went away, or
  // one that refuses, keeps what it has, which is no error and is not
  // reported.
  virtual void restoreSettings() = 0;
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
// held in both directions. The device's waits wake at the requests of
// `stops`, which outlives it.
using DeviceOpener =
    std::function<OpenedDevice(const std::string& path, SerialConfig config, const StopRequests& stops)>;

// The system's own serial device as a DeviceOpener opens it: a tty on Linux
// (TermiosDevice), a COM port on Windows (CommDevice). A failure to open one
// that does not exist names the serial devices found (serial_devices.h)
// when `systemRoot` is given.
[[nodiscard]] OpenedDevice openSystemDevice(const std::string& path, SerialConfig config,
                                            const StopRequests& stops,
                                            const std::optional<std::string>& systemRoot);

}  // namespace velna
