// A Linux tty device held for the serial port: the one place that talks to
// termios, ioctl and flock. Every call returns a value; errors of set-up come
// back as SerialFailure, errors while open as IoStatus.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <termios.h>

#include "link/line_marks.h"
#include "link/serial_device.h"
#include "link/serial_wait.h"

namespace velna {

class TermiosDevice final : public SerialDevice {
 public:
  // Opens `path` (O_NONBLOCK, O_NOCTTY, O_CLOEXEC), takes it for exclusive use
  // (flock, then TIOCEXCL), keeps the settings it then has for
  // restoreSettings, sets the line settings of `config` and reads them back,
  // raises DTR and lowers RTS where the device has modem lines, and discards
  // everything in both directions. A failure to open a device that does not
  // exist names the serial devices found under `systemRoot` (see
  // serial_devices.h) when one is given. Its waits wake at `stops`.
  [[nodiscard]] static OpenedDevice open(const std::string& path, SerialConfig config,
                                         const StopRequests& stops,
                                         const std::optional<std::string>& systemRoot = std::nullopt);

  struct Token {
    explicit Token() = default;
  };
  // Only open() makes one; it owns `fd` from now on.
  TermiosDevice(Token, int fd, const StopRequests& stops) : fd_(fd), stops_(stops) {}
  // Puts back the settings found (restoreSettings), releases the exclusive
  // use and closes the descriptor.
  ~TermiosDevice() override;
  TermiosDevice(const TermiosDevice&) = delete;
  TermiosDevice& operator=(const TermiosDevice&) = delete;

  // Waits on the descriptor and the stop requests' wake-up together (epoll).
  [[nodiscard]] DeviceWoken wait(bool input, bool output, int timeoutMillis) override;
  void pause(int millis) override;
  // Line errors come marked in the stream (PARMRK, line_marks.h); the marks
  // are taken out, and one split across two reads is decoded at the second.
  [[nodiscard]] ReadResult read(char* buffer, std::size_t capacity) override;
  [[nodiscard]] IoResult write(const char* bytes, std::size_t count) override;
  [[nodiscard]] std::optional<int> inputQueued() override;
  [[nodiscard]] std::optional<int> outputQueued() override;
  // After the first nullopt (a pseudo-terminal) the driver is not asked again.
  [[nodiscard]] std::optional<LineErrorCounts> errorCounts() override;
  bool drain() override;
  void discardOutput() override;
  void dropModemLines() override;
  // tcsetattr of the saved termios, HUPCL and the speed as they were: from
  // 9600 baud neither raises a line (only leaving B0 would), and a saved
  // HUPCL only drops them again at the last close. DTR and RTS are dropped
  // once more after it, for drivers that reset the lines when their
  // settings change.
  void restoreSettings() override;
  // ASYNC_LOW_LATENCY through TIOCGSERIAL and TIOCSSERIAL (which the owner of
  // an open port may change); ENOTTY, EINVAL or EPERM leave the device as it is.
  void lowerLatency() override;
  void restoreLatency() override;

 private:
  [[nodiscard]] std::optional<SerialFailure> setUp(const std::string& path, SerialConfig config,
                                                   const std::optional<std::string>& systemRoot);

  const int fd_;
  const StopRequests& stops_;
  // Made by open once the descriptor is set up as a tty.
  std::unique_ptr<DeviceWait> waits_;
  LineMarkDecoder decoder_;
  bool locked_ = false;
  // What the device had before open changed it; none once put back, or
  // until open is about to change it.
  std::optional<termios> saved_;
  bool countsSupported_ = true;
  // Whether ASYNC_LOW_LATENCY was set when lowerLatency found the flags;
  // none until it changed them.
  std::optional<bool> lowLatencyBefore_;
};

}  // namespace velna
