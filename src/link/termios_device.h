// A tty device held for the serial port: the one place that talks to
// termios, ioctl and flock. Every call returns a value; errors of set-up come
// back as SerialFailure, errors while open as IoStatus.
#pragma once

#include <cstddef>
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

class TermiosDevice;

struct OpenedDevice {
  std::unique_ptr<TermiosDevice> device;  // null exactly when `failure` is set
  std::optional<SerialFailure> failure;
};

class TermiosDevice {
 public:
  // Opens `path` (O_NONBLOCK, O_NOCTTY, O_CLOEXEC), takes it for exclusive use
  // (flock, then TIOCEXCL), sets the line settings of `config` and reads them
  // back, raises DTR and lowers RTS where the device has modem lines, and
  // discards everything in both directions.
  [[nodiscard]] static OpenedDevice open(const std::string& path, SerialConfig config);

  struct Token {
    explicit Token() = default;
  };
  // Only open() makes one; it owns `fd` from now on.
  TermiosDevice(Token, int fd) : fd_(fd) {}
  // Releases the exclusive use and closes the descriptor.
  ~TermiosDevice();
  TermiosDevice(const TermiosDevice&) = delete;
  TermiosDevice& operator=(const TermiosDevice&) = delete;

  // For poll only; reads and writes go through the calls below.
  [[nodiscard]] int fd() const { return fd_; }

  // Non-blocking. Gone for a hang-up (a read of 0 bytes) or an I/O error.
  [[nodiscard]] IoResult read(char* buffer, std::size_t capacity);
  [[nodiscard]] IoResult write(const char* bytes, std::size_t count);

  // Bytes the driver still holds for sending (TIOCOUTQ), or nullopt when
  // the driver does not tell.
  [[nodiscard]] std::optional<int> outputQueued();
  // The driver's error counters (TIOCGICOUNT), or nullopt when it has none;
  // after the first nullopt the driver is not asked again.
  [[nodiscard]] std::optional<LineErrorCounts> errorCounts();

  // Waits until the driver has sent everything (tcdrain). False when the
  // device is gone.
  bool drain();
  // Drops what the driver holds for sending.
  void discardOutput();
  // DTR and RTS off; a device without modem lines or a gone one is ignored.
  void dropModemLines();

 private:
  [[nodiscard]] std::optional<SerialFailure> setUp(const std::string& path, SerialConfig config);

  const int fd_;
  bool locked_ = false;
  bool countsSupported_ = true;
};

}  // namespace velna
