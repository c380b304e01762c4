// The serial port over the system's serial device (serial_device.h: a Linux
// tty, a Windows COM port), in three parts: receiving (port_receiver.h),
// sending (port_sender.h) and the wait limit (port_deadline.h). Everything
// runs on the calling thread; what the driver cannot take yet stays queued
// in the port and goes out at its next call or wait.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "link/port_clock.h"
#include "link/serial_device.h"
#include "link/serial_port.h"

namespace velna {

struct PortOptions {
  // A wait for the organizer (a read, or a write waiting for room) longer
  // than this fails with TimedOut and the report of what was awaited;
  // none: no limit, as the menu program waits.
  std::optional<std::chrono::seconds> waitLimit;
  // Where the system's serial devices are looked up (serial_devices.h: /sys,
  // /dev and /proc under it on Linux), so that the report of a missing
  // device names the devices found; none: no such hint.
  std::optional<std::string> systemRoot;
  // What the wait limit and the line's pace are measured by; none: the
  // steady clock. It must outlive the port.
  const PortClock* clock = nullptr;
};

class DeviceSerialPort final : public SerialPort {
 public:
  // `device` is the path to open (the serialDevice setting). The port
  // registers with `end` while it is open, so that every ending of the
  // program closes it; `stops` wakes every wait. Both must outlive the
  // port. `opener` opens the device (by default openSystemDevice,
  // serial_device.h; tests hand in a fake).
  DeviceSerialPort(std::string device, ProgramEnd& end, const StopRequests& stops,
                   DeviceOpener opener = {}, PortOptions options = {});
  ~DeviceSerialPort() override;
  DeviceSerialPort(const DeviceSerialPort&) = delete;
  DeviceSerialPort& operator=(const DeviceSerialPort&) = delete;

  [[nodiscard]] PortStatus open(SerialConfig config) override;
  [[nodiscard]] PortRead readChars(int count) override;
  [[nodiscard]] PortStatus write(std::string_view bytes) override;
  [[nodiscard]] int pendingCount() override;
  [[nodiscard]] PortRun writeRun(std::string_view run, int waiting) override;
  void expect(int count) override;
  void awaiting(const Awaiting& what) override { awaiting_ = what; }
  [[nodiscard]] PortStatus close() override;

 private:
  struct Session;
  // What an ending of the program closes: the port, whatever its close
  // reports.
  struct EndingClose final : Closable {
    explicit EndingClose(DeviceSerialPort& port) : port(port) {}
    void close() override { (void)port.close(); }
    DeviceSerialPort& port;
  };
  // Ends the open port: releases the device.
  void release();

  const std::string device_;
  ProgramEnd& end_;
  const StopRequests& stops_;
  const PortOptions options_;
  const DeviceOpener opener_;
  Awaiting awaiting_;
  EndingClose endingClose_{*this};
  std::unique_ptr<Session> session_;
};

}  // namespace velna
