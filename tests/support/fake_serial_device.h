// A serial device for the port's unit tests. What the organizer sends waits
// in memory, as received characters wait in a driver's queue, until the
// port reads it; what the port writes is kept; the driver's error counters
// grow when the test says so.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/port_clock.h"
#include "link/serial_device.h"

namespace velna::testing {

// A clock that only the test moves on: at once (advance), or by `step` at
// each look at it from then on (moveOnEachLook), as time passing between
// the port's looks.
class FakeClock final : public PortClock {
 public:
  [[nodiscard]] TimePoint now() const override {
    now_ += step_;
    return now_;
  }
  void advance(TimePoint::duration by) { now_ += by; }
  void moveOnEachLook(TimePoint::duration step) { step_ = step; }

 private:
  TimePoint::duration step_{0};
  mutable TimePoint now_{};
};

// The device's state, shared by the test and the device the port opens.
// send and hangUp may come from another thread than the port's.
struct FakeLine {
  FakeLine() = default;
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
  // Called on the port's thread whenever the port waits or pauses on the
  // device, before it blocks: the user may press the break key then.
  std::function<void()> onWait;
  // Chunks the organizer sends one by one, each when the port waits for
  // input with none held: answers that come only after any sleep of the
  // port could end.
  std::deque<std::string> whenAwaited;
  // When set, a wait or a pause with a time limit that nothing else ends
  // passes on this clock, at once, instead of on the real one.
  FakeClock* clock = nullptr;
  // What the driver reports as still held for sending (TIOCOUTQ); a drain
  // waits for it to reach 0, which it never does on its own.
  int outputHeld = 0;
  int outputDiscards = 0;  // how often the port dropped what the driver held
  int modemLineDrops = 0;  // how often the port turned DTR and RTS off
  // The driver's line settings: those the device had before the port, then
  // the configuration's ("9600 8N2" for a backup, "9600 8N1" for a
  // restore) from the open until the port puts back what the open found.
  std::string settings = "the user's";
  // The port's calls that end its hold on the lines, in order: "drop modem
  // lines", "restore settings".
  std::vector<std::string> lineEnds;
  // The driver's low-latency flag, and whether it takes a change of it.
  bool lowLatency = false;
  bool latencySettable = true;
  std::vector<std::string> latencyCalls;  // "lower", "restore", in order

  LineErrorCounts counts;
  std::string written;                      // everything the port wrote
  std::vector<std::size_t> readCapacities;  // what each read of the port asked for
  int emptyReads = 0;                       // reads that found nothing to take
  int inputQueries = 0;                     // how often the port asked what the driver holds

  // The driver's queue of received bytes, and whether the organizer's end
  // went away.
  mutable std::mutex mutex;
  std::condition_variable arrived;
  std::string inbound;
  bool hungUp = false;
};

// Always writable; readable while the queue holds bytes. Its waits look at
// the stop requests every millisecond.
class FakeSerialDevice final : public SerialDevice {
 public:
  // Sets the line settings of `config`, keeping those it found.
  FakeSerialDevice(std::shared_ptr<FakeLine> line, const StopRequests& stops, SerialConfig config);

  [[nodiscard]] DeviceWoken wait(bool input, bool output, int timeoutMillis) override;
  void pause(int millis) override;
  [[nodiscard]] ReadResult read(char* buffer, std::size_t capacity) override;
  [[nodiscard]] IoResult write(const char* bytes, std::size_t count) override;
  [[nodiscard]] std::optional<int> inputQueued() override {
    ++line_->inputQueries;
    return line_->held();
  }
  [[nodiscard]] std::optional<int> outputQueued() override { return line_->outputHeld; }
  [[nodiscard]] std::optional<LineErrorCounts> errorCounts() override { return line_->counts; }
  bool drain() override { return true; }
  void discardOutput() override { ++line_->outputDiscards; }
  void dropModemLines() override;
  void restoreSettings() override;
  void lowerLatency() override;
  void restoreLatency() override;

 private:
  std::shared_ptr<FakeLine> line_;
  const StopRequests& stops_;
  std::optional<bool> before_;
  std::optional<std::string> settingsBefore_;
};

// Opens a FakeSerialDevice on `line` in the configuration asked for,
// whatever the path.
[[nodiscard]] DeviceOpener fakeDeviceOpener(std::shared_ptr<FakeLine> line);

}  // namespace velna::testing
