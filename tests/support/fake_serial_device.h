// A serial device for the port's unit tests. What the organizer sends waits
// in a socket, as received characters wait in a driver's queue, until the
// port reads it; what the port writes is kept; the driver's error counters
// grow when the test says so.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_device.h"

namespace velna::testing {

// The device's state, shared by the test and the device the port opens.
struct FakeLine {
  FakeLine();
  ~FakeLine();
  FakeLine(const FakeLine&) = delete;
  FakeLine& operator=(const FakeLine&) = delete;

  // The organizer sends: the bytes wait in the driver's queue.
  void send(std::string_view bytes);
  // Received bytes the driver still holds.
  [[nodiscard]] int held() const;
  // The organizer's end goes away; what it sent stays readable.
  void hangUp();

  // The organizer's answers. `onWrite` is called after every write of the
  // port with the bytes written, and may send; the chunks of `afterDrain`
  // are sent one by one, each in one write, right after a read of the port
  // that took everything the driver held, so that they arrive together
  // while the port works on what it read.
  std::function<void(FakeLine&, std::string_view written)> onWrite;
  std::deque<std::string> afterDrain;
  // What the driver reports as still held for sending (TIOCOUTQ); a drain
  // waits for it to reach 0, which it never does on its own.
  int outputHeld = 0;
  int outputDiscards = 0;  // how often the port dropped what the driver held
  int modemLineDrops = 0;  // how often the port turned DTR and RTS off
  // The driver's low-latency flag, and whether it takes a change of it.
  bool lowLatency = false;
  bool latencySettable = true;
  std::vector<std::string> latencyCalls;  // "lower", "restore", in order

  LineErrorCounts counts;
  std::string written;                      // everything the port wrote
  std::vector<std::size_t> readCapacities;  // what each read of the port asked for
  int emptyReads = 0;                       // reads that found nothing to take
  int inputQueries = 0;                     // how often the port asked what the driver holds
  int deviceFd = -1;                        // the driver's end
  int peerFd = -1;                          // the organizer's end
};

class FakeSerialDevice final : public SerialDevice {
 public:
  explicit FakeSerialDevice(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}

  [[nodiscard]] int fd() const override { return line_->deviceFd; }
  [[nodiscard]] IoResult read(char* buffer, std::size_t capacity) override;
  [[nodiscard]] IoResult write(const char* bytes, std::size_t count) override;
  [[nodiscard]] std::optional<int> inputQueued() override {
    ++line_->inputQueries;
    return line_->held();
  }
  [[nodiscard]] std::optional<int> outputQueued() override { return line_->outputHeld; }
  [[nodiscard]] std::optional<LineErrorCounts> errorCounts() override { return line_->counts; }
  bool drain() override { return true; }
  void discardOutput() override { ++line_->outputDiscards; }
  void dropModemLines() override { ++line_->modemLineDrops; }
  void lowerLatency() override;
  void restoreLatency() override;

 private:
  std::shared_ptr<FakeLine> line_;
  std::optional<bool> before_;
};

// Opens a FakeSerialDevice on `line`, whatever the path and configuration.
[[nodiscard]] DeviceOpener fakeDeviceOpener(std::shared_ptr<FakeLine> line);

}  // namespace velna::testing
