// A Windows COM port held for the serial port, on the comm calls of
// comm_port.h. Every call returns a value: errors of set-up as
// SerialFailure, errors while open as IoStatus (a read or write that fails,
// other than one the device cancelled itself, means the device is gone).
// How it receives and sends is told in comm_device.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "link/comm_port.h"
#include "link/line_marks.h"
#include "link/serial_device.h"
#include "link/wire.h"

namespace velna {

class CommDevice final : public SerialDevice {
 public:
  // Opens the port `name` (COM3, com3, \\.\COM3; com_port_names.h) through
  // `system`: exclusively, then the line settings of `config` in the DCB,
  // read back and compared; the read timeouts (the DCB and the timeouts it
  // found are kept for restoreSettings); DTR on and RTS off where the
  // port has modem lines (ERROR_NOT_SUPPORTED: it has none); and everything
  // the driver held discarded. A port that does not exist is reported with
  // the ports found when `nameFound` holds; ERROR_ACCESS_DENIED, which
  // Windows gives for a port in use, as busy.
  [[nodiscard]] static OpenedDevice open(CommSystem& system, const std::string& name,
                                         SerialConfig config, bool nameFound);

  struct Token {
    explicit Token() = default;
  };
  // Only open() makes one; it owns `port` from now on.
  CommDevice(Token, std::unique_ptr<CommPort> port) : port_(std::move(port)) {}
  // Puts back the settings found (restoreSettings), ends the read and the
  // write under way (cancelled), then closes the port.
  ~CommDevice() override;
  CommDevice(const CommDevice&) = delete;
  CommDevice& operator=(const CommDevice&) = delete;

  [[nodiscard]] DeviceWoken wait(bool input, bool output, int timeoutMillis) override;
  void pause(int millis) override;
  [[nodiscard]] ReadResult read(char* buffer, std::size_t capacity) override;
  [[nodiscard]] IoResult write(const char* bytes, std::size_t count) override;
  // What a finished read took and the port has not read yet, with cbInQue.
  [[nodiscard]] std::optional<int> inputQueued() override;
  // cbOutQue, and at least the write under way until it has ended.
  [[nodiscard]] std::optional<int> outputQueued() override;
  // CE_FRAME, CE_RXPARITY, CE_BREAK, CE_OVERRUN and CE_RXOVER, each counted
  // once for every ClearCommError that reported it.
  [[nodiscard]] std::optional<LineErrorCounts> errorCounts() override;
  // Waits for the write under way, then FlushFileBuffers.
  bool drain() override;
  void discardOutput() override;
  void dropModemLines() override;
  // SetCommState of the saved DCB, but with DTR_CONTROL_DISABLE and
  // RTS_CONTROL_DISABLE: a driver may raise a line at once for ENABLE,
  // HANDSHAKE or TOGGLE, where the close has dropped it; then
  // SetCommTimeouts of the saved timeouts (none when GetCommTimeouts failed
  // at open).
  void restoreSettings() override;
  // A USB adapter's latency timer is a setting of its Windows driver, not
  // one a program changes on an open port: nothing to do.
  void lowerLatency() override {}
  void restoreLatency() override {}

 private:
  [[nodiscard]] std::optional<SerialFailure> setUp(const CommSystem& system, SerialConfig config);
  // ClearCommError, the flags added to the counters; false when the port
  // does not tell (and marks the device gone unless it does not support it).
  [[nodiscard]] bool query(CommStatus& status);
  void startReading();
  // Takes the end of the read or write under way, if it has ended (with
  // `wait`: once it has).
  void collectRead(bool wait);
  void collectWrite(bool wait);
  // A read straight into `buffer` of what the driver holds; nothing when it
  // holds nothing.
  [[nodiscard]] std::size_t readHeld(char* buffer, std::size_t capacity);

  const std::unique_ptr<CommPort> port_;
  std::array<char, wire::kReceiveBufferSize> readBuffer_{};
  bool reading_ = false;  // a read into readBuffer_ is under way
  std::string arrived_;   // what reads took that the port has not read yet
  std::string writing_;   // the bytes of the write under way
  bool writePending_ = false;
  LineErrorCounts counts_;
  bool statusSupported_ = true;
  bool gone_ = false;
  // What the port had before open changed it; none once put back.
  std::optional<CommLineState> savedState_;
  std::optional<CommTimeouts> savedTimeouts_;
};

}  // namespace velna
