#include "link/device_serial_port.h"

#include <algorithm>
#include <optional>

#include "link/port_deadline.h"
#include "link/port_receiver.h"
#include "link/port_sender.h"
#include "link/serial_failure.h"

// On a line that delivers characters one by one at its pace (9600 baud), a
// read that is told more characters are sure to come (expect) sleeps for
// the time of all but the last of them, and then takes them in one read:
// one wake-up for several arrivals instead of one for each, while the last
// character of what was expected is still taken as soon as it arrives.

namespace velna {

namespace {

// After the drain: the last character's shifting out, and USB adapters that
// report drained while their own FIFO still holds characters.
constexpr int kClosePauseMillis = 200;
// One character at 9600 baud with two stop bits, rounded up.
constexpr int kCharMicros = 1146;
// While the driver holds the whole transmit bound, the port looks again
// after the line has had time for this many characters.
constexpr int kRoomCharacters = 16;
constexpr int kRoomWaitMillis = (kRoomCharacters * kCharMicros + 999) / 1000;
// The longest wait for the line in one go while close drains it.
constexpr int kLongestDrainWaitMillis = 100;

}  // namespace

// One opening of the device: its receiving, its sending and the wait limit,
// and the waits on the device that serve them all.
struct DeviceSerialPort::Session {
  Session(std::unique_ptr<SerialDevice> opened, const StopRequests& stopRequests,
          const std::string& devicePath, const PortClock& clock,
          std::optional<std::chrono::seconds> limit, const Awaiting& awaitingNow)
      : device(std::move(opened)),
        stops(stopRequests),
        path(devicePath),
        receiver(*device, clock),
        sender(*device, receiver),
        deadline(clock, limit, awaitingNow, devicePath) {
    // Every answer of the organizer is a character or two: an adapter that
    // holds them for its latency timer would add its wait to every item.
    device->lowerLatency();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] PortRead readChars(int count);
  [[nodiscard]] PortStatus write(std::string_view bytes);
  [[nodiscard]] PortRun writeRun(std::string_view run, int waiting);
  [[nodiscard]] PortStatus drainForClose();
  void finish(bool drained);

  // Waits for input and (with `output`) room on the device, a stop request
  // or the time limit (negative: none), telling the receiver what the
  // device reported; a pending stop request is returned.
  [[nodiscard]] PortStatus await(bool input, bool output, int timeoutMillis, DeviceWoken& woken);
  // Until the receive buffer holds characters or a mark.
  [[nodiscard]] PortStatus fill();
  // Queues what fits of `bytes` now; `taken` is how many bytes were queued.
  [[nodiscard]] PortStatus offer(std::string_view bytes, std::size_t& taken);
  // Waits until the transmit bound may have room again.
  [[nodiscard]] PortStatus awaitRoom(bool lookForArrivals);
  [[nodiscard]] PortStatus drainLine();
  [[nodiscard]] PortFailure deviceFailure(const SerialFailure& failure, std::string_view doing) const {
    return PortFailure::device(failure.kind, std::string(doing) + " " + path + ": " + failure.reason);
  }

  const std::unique_ptr<SerialDevice> device;
  const StopRequests& stops;
  const std::string path;
  PortReceiver receiver;
  PortSender sender;
  PortDeadline deadline;
};

PortStatus DeviceSerialPort::Session::await(bool input, bool output, int timeoutMillis,
                                            DeviceWoken& woken) {
  woken = device->wait(input, output, timeoutMillis);
  receiver.noteWoken(woken);
  const StopRequest pending = stops.pending();
  if (woken.stop && pending != StopRequest::None) return PortFailure::stopped(pending);
  return std::nullopt;
}

// ---- receiving ----

PortRead DeviceSerialPort::Session::readChars(int count) {
  deadline.start();
  PortRead read;
  const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0));
  while (read.chars.size() < wanted) {
    if (const std::optional<SerialFailure> marked = receiver.takeBuffered(read.chars, wanted)) {
      read.failure = deviceFailure(*marked, "receiving from");
      break;
    }
    if (read.chars.size() < wanted) {
      read.failure = fill();
      if (read.failure) break;
    }
  }
  return read;
}

// Reads at once only when the driver may still hold input; otherwise waits
// first: on a slow line the buffer is empty whenever the program asks, and
// a read would find nothing. On a trickling line, with more than one
// character sure to come, it first sleeps (stop requests and a hang-up
// still end the sleep) so that one read takes them together.
PortStatus DeviceSerialPort::Session::fill() {
  DeviceWoken woken;
  for (;;) {
    if (receiver.mayHoldInput() && receiver.takeFromDevice()) return std::nullopt;
    int gather = receiver.gatherMillis(sender.queued());
    if (const int left = deadline.millisLeft(); left >= 0) gather = std::min(gather, left);
    if (gather > 0) {
      if (PortStatus stopped = await(false, false, gather, woken)) return stopped;
      if (receiver.takeFromDevice()) return std::nullopt;
    }
    if (PortStatus late = deadline.late()) return late;
    if (PortStatus stopped = await(true, sender.queued(), deadline.millisLeft(), woken)) return stopped;
    if (woken.writable) sender.push();
  }
}

// ---- sending ----

PortStatus DeviceSerialPort::Session::write(std::string_view bytes) {
  receiver.endHint();
  deadline.start();
  while (!bytes.empty()) {
    std::size_t taken = 0;
    if (PortStatus failed = offer(bytes, taken)) return failed;
    bytes.remove_prefix(taken);
    if (taken == 0) {
      if (PortStatus late = deadline.late()) return late;
      if (PortStatus stopped = awaitRoom(false)) return stopped;
    }
  }
  return std::nullopt;
}

PortRun DeviceSerialPort::Session::writeRun(std::string_view run, int waiting) {
  receiver.endHint();
  deadline.start();
  PortRun result;
  while (result.sent < run.size()) {
    // The count is read before every offer, the first too: characters that
    // arrived with the organizer's last answer may already stop the run,
    // after the one character that goes out unchecked.
    const bool stopDue = stops.pending() != StopRequest::None || receiver.pendingCount() >= waiting;
    if (stopDue && result.sent > 0) break;
    std::size_t taken = 0;
    result.failure = offer(run.substr(result.sent, stopDue ? 1 : std::string_view::npos), taken);
    if (result.failure) break;
    result.sent += taken;
    if (taken == 0) {
      result.failure = deadline.late();
      if (!result.failure) result.failure = awaitRoom(true);
      if (result.failure) break;
    }
  }
  return result;
}

PortStatus DeviceSerialPort::Session::offer(std::string_view bytes, std::size_t& taken) {
  const std::optional<std::size_t> queued = sender.offer(bytes);
  if (!queued) return deviceFailure(lineFailure(LineFault::Vanished), "sending to");
  taken = *queued;
  return std::nullopt;
}

// The driver takes more of the queue, or the line has sent part of what the
// driver holds. With `lookForArrivals` the wait is also short while the
// port keeps a queue, so that the caller sees received characters soon.
PortStatus DeviceSerialPort::Session::awaitRoom(bool lookForArrivals) {
  DeviceWoken woken;
  if (sender.queued()) {
    if (PortStatus stopped =
            await(false, true, lookForArrivals ? kRoomWaitMillis : deadline.millisLeft(), woken)) {
      return stopped;
    }
    if (woken.writable) sender.push();
    return std::nullopt;
  }
  return await(false, false, kRoomWaitMillis, woken);
}

PortStatus DeviceSerialPort::Session::drainForClose() {
  while (sender.queued() && !receiver.gone()) {
    sender.push();
    if (sender.queued()) {
      if (PortStatus stopped = awaitRoom(false)) return stopped;
    }
  }
  if (PortStatus stopped = drainLine()) return stopped;
  if (!receiver.gone()) (void)device->drain();
  if (sender.sentAny() && !receiver.gone()) device->pause(kClosePauseMillis);
  return std::nullopt;
}

// Waits while the driver still holds characters for the line; a driver
// that does not tell is left to the final drain.
PortStatus DeviceSerialPort::Session::drainLine() {
  DeviceWoken woken;
  while (!receiver.gone()) {
    const std::optional<int> held = device->outputQueued();
    if (!held || *held <= 0) return std::nullopt;
    const int millis = std::min(kLongestDrainWaitMillis, (*held * kCharMicros + 999) / 1000);
    if (PortStatus stopped = await(false, false, millis, woken)) return stopped;
  }
  return std::nullopt;
}

void DeviceSerialPort::Session::finish(bool drained) {
  if (!drained) {
    sender.discard();
    device->discardOutput();
  }
  device->restoreLatency();
  device->dropModemLines();
  // After the lines: the device keeps them off through it.
  device->restoreSettings();
}

// ---- the port ----

DeviceSerialPort::DeviceSerialPort(std::string device, ProgramEnd& end, const StopRequests& stops,
                                     DeviceOpener opener, PortOptions options)
    : device_(std::move(device)),
      end_(end),
      stops_(stops),
      options_(std::move(options)),
      opener_(opener ? std::move(opener)
                     : DeviceOpener([root = options_.systemRoot](const std::string& path, SerialConfig config,
                                                                 const StopRequests& stopRequests) {
                         return openSystemDevice(path, config, stopRequests, root);
                       })) {}

DeviceSerialPort::~DeviceSerialPort() {
  // Every ending path closes the port before this runs; an open one is
  // released here without sending the rest, since a destructor cannot wait.
  if (!session_) return;
  session_->finish(false);
  release();
}

PortStatus DeviceSerialPort::open(SerialConfig config) {
  if (PortStatus stopped = close()) return stopped;
  OpenedDevice opened = opener_(device_, config, stops_);
  if (opened.failure) {
    return PortFailure::device(opened.failure->kind, "opening " + device_ + ": " + opened.failure->reason);
  }
  awaiting_ = Awaiting{};
  session_ = std::make_unique<Session>(std::move(opened.device), stops_, device_,
                                       options_.clock ? *options_.clock : steadyPortClock(),
                                       options_.waitLimit, awaiting_);
  end_.registerOpen(endingClose_);
  return std::nullopt;
}

PortRead DeviceSerialPort::readChars(int count) {
  if (!session_) return {};
  return session_->readChars(count);
}

PortStatus DeviceSerialPort::write(std::string_view bytes) {
  if (!session_) return std::nullopt;
  return session_->write(bytes);
}

PortRun DeviceSerialPort::writeRun(std::string_view run, int waiting) {
  if (!session_) return {};
  return session_->writeRun(run, waiting);
}

void DeviceSerialPort::expect(int count) {
  if (session_) session_->receiver.expect(count);
}

int DeviceSerialPort::pendingCount() {
  if (!session_) return 0;
  return session_->receiver.pendingCount();
}

PortStatus DeviceSerialPort::close() {
  if (!session_) return std::nullopt;
  const PortStatus cutShort = session_->drainForClose();
  session_->finish(!cutShort);
  release();
  return cutShort;
}

void DeviceSerialPort::release() {
  end_.registerClosed(endingClose_);
  session_.reset();
}

}  // namespace velna
