#include "link/device_serial_port.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "link/line_marks.h"
#include "link/serial_failure.h"
#include "link/serial_receive_buffer.h"
#include "link/wire.h"

namespace velna {

namespace {

// After the drain: the last character's shifting out, and USB adapters that
// report drained while their own FIFO still holds characters.
constexpr int kClosePauseMillis = 200;
constexpr std::size_t kTransmitLimit = wire::kTransmitBufferSize;
constexpr std::size_t kReceiveCapacity = wire::kReceiveBufferSize;
// One character at 9600 baud with two stop bits, rounded up.
constexpr int kCharMicros = 1146;
// While the driver holds the whole transmit bound, the port looks again
// after the line has had time for this many characters.
constexpr int kRoomCharacters = 16;
constexpr int kRoomWaitMillis = (kRoomCharacters * kCharMicros + 999) / 1000;
// The longest wait for the line in one go while close drains it.
constexpr int kLongestDrainWaitMillis = 100;
// A line trickles, its characters coming one by one rather than in bursts,
// when this many reads in a row, since the port last wrote, each took at
// least this long per character. One slow read alone may be a burst's
// sender that was held up; and the time across a write is the organizer's
// answer, not the line's pace.
constexpr int kSlowReadsToTrickle = 2;
constexpr std::chrono::microseconds kTrickleCharTime{500};
// The most characters left to gather in the driver in one sleep.
constexpr int kMostGathered = 8;

using Clock = std::chrono::steady_clock;

}  // namespace

struct DeviceSerialPort::Impl {
  Impl(std::unique_ptr<SerialDevice> opened, ProgramEnd& programEnd,
       const StopRequests& stopRequests, const std::string& path,
       std::optional<std::chrono::seconds> limit, const Awaiting& awaitingNow);
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  std::string readChars(int count);
  int pendingCount();
  void write(std::string_view bytes);
  std::size_t writeRun(std::string_view run, int waiting);
  void expect(int count) { expected = std::max(count, 0); }
  void drainForClose();
  void finish(bool drained);

 private:
  // Receiving.
  void fill();
  [[nodiscard]] int heldByDriver();
  [[nodiscard]] bool takeFromDevice();
  void checkErrorCounts();
  void noteFault(LineFault cause);
  void noteArrivalPace(std::size_t count);
  [[nodiscard]] bool gatherExpected();
  // Sending.
  [[nodiscard]] std::size_t offer(std::string_view bytes);
  [[nodiscard]] std::size_t roomLeft();
  [[nodiscard]] std::size_t writeNow(std::string_view bytes);
  void pushQueue();
  void awaitRoom(bool lookForArrivals);
  void drainLine();
  // Waits for input and (with `output`) room on the device, a stop request
  // (which it honours) or the time limit (negative: none); returns what the
  // device reported. A hang-up marks the device gone.
  DeviceWoken await(bool input, bool output, int timeoutMillis);
  [[noreturn]] void fail(const SerialFailure& failure, std::string_view doing);
  // The wait limit: a call that may wait for the organizer starts the
  // clock; past the deadline the program gives up naming what was awaited.
  void startWaiting();
  [[nodiscard]] int millisLeft() const;
  void giveUpWhenLate();

  const std::unique_ptr<SerialDevice> device;
  ProgramEnd& end;
  const StopRequests& stops;
  const std::string path;
  const std::optional<std::chrono::seconds> waitLimit;
  const Awaiting& awaiting;  // what the program's thread waits for now
  std::optional<std::chrono::steady_clock::time_point> deadline;

  ReceiveBuffer received;
  std::optional<LineFault> fault;
  LineErrorCounts countsBefore;
  std::array<char, kReceiveCapacity> raw{};
  // The driver may still hold input: the last wait reported some, or the
  // last read filled the buffer. The next read then comes before any wait,
  // which would only report it again.
  bool inputUnreported = false;
  // The last read from the driver drained it, and since then the port has
  // neither waited nor written: what the driver holds now arrived after
  // that read, as if the driver had not yet passed it on.
  bool drainedSinceRead = false;
  // Characters sure to come (expect), less those read since.
  int expected = 0;
  // When the last read since the last write took characters, and how many
  // reads in a row since then were slow (kTrickleCharTime).
  std::optional<Clock::time_point> lastArrival;
  int slowReads = 0;

  // What the driver did not take yet, oldest first; together with what the
  // driver holds it stays within the transmit bound.
  std::string queue;
  bool sentAny = false;
  bool gone = false;
};

DeviceSerialPort::Impl::Impl(std::unique_ptr<SerialDevice> opened, ProgramEnd& programEnd,
                              const StopRequests& stopRequests, const std::string& devicePath,
                              std::optional<std::chrono::seconds> limit, const Awaiting& awaitingNow)
    : device(std::move(opened)),
      end(programEnd),
      stops(stopRequests),
      path(devicePath),
      waitLimit(limit),
      awaiting(awaitingNow) {
  countsBefore = device->errorCounts().value_or(LineErrorCounts{});
  // Every answer of the organizer is a character or two: an adapter that
  // holds them for its latency timer would add its wait to every item.
  device->lowerLatency();
}

DeviceWoken DeviceSerialPort::Impl::await(bool input, bool output, int timeoutMillis) {
  drainedSinceRead = false;
  const DeviceWoken woken = device->wait(input, output, timeoutMillis);
  if (woken.readable) inputUnreported = true;
  if (woken.stop && stops.pending() != StopRequest::None) end.honourStop();
  if (woken.hungUp && !woken.readable) noteFault(LineFault::Vanished);
  return woken;
}

void DeviceSerialPort::Impl::fail(const SerialFailure& failure, std::string_view doing) {
  end.fatalError(failure.kind, std::string(doing) + " " + path + ": " + failure.reason);
}

void DeviceSerialPort::Impl::startWaiting() {
  if (waitLimit) deadline = std::chrono::steady_clock::now() + *waitLimit;
}

int DeviceSerialPort::Impl::millisLeft() const {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void DeviceSerialPort::Impl::giveUpWhenLate() {
  if (!deadline || std::chrono::steady_clock::now() < *deadline) return;
  end.giveUp(timeoutReport(awaiting, path, waitLimit->count()));
}

// ---- receiving ----

std::string DeviceSerialPort::Impl::readChars(int count) {
  startWaiting();
  std::string result;
  while (static_cast<int>(result.size()) < count) {
    const ReceiveBuffer::Taken taken = received.take();
    switch (taken.next) {
      case ReceiveBuffer::Next::Char:
        result.push_back(taken.ch);
        if (expected > 0) --expected;
        break;
      case ReceiveBuffer::Next::LineError: {
        const LineFault cause = fault.value_or(LineFault::Marked);
        fault.reset();
        fail(lineFailure(cause), "receiving from");
      }
      case ReceiveBuffer::Next::Overflow: fail(overflowFailure(), "receiving from");
      case ReceiveBuffer::Next::Empty: fill(); break;
    }
  }
  return result;
}

// Reads at once only when the driver may still hold input; otherwise waits
// first: on a slow line the buffer is empty whenever the program asks, and
// a read would find nothing.
void DeviceSerialPort::Impl::fill() {
  for (;;) {
    if ((inputUnreported || gone) && takeFromDevice()) return;
    if (gatherExpected() && takeFromDevice()) return;
    giveUpWhenLate();
    if (await(true, !queue.empty(), millisLeft()).writable) pushQueue();
  }
}

// True when the buffer got characters or a mark; false when the driver had
// nothing complete to give.
bool DeviceSerialPort::Impl::takeFromDevice() {
  if (gone) {
    noteFault(LineFault::Vanished);
    return true;
  }
  // Only as much as the buffer has room for: the rest waits in the driver.
  const std::size_t room = kReceiveCapacity - static_cast<std::size_t>(received.count());
  const ReadResult result = device->read(raw.data(), room);
  if (result.status == IoStatus::Gone) {
    noteFault(LineFault::Vanished);
    return true;
  }
  inputUnreported = result.status == IoStatus::Done && !result.drained;
  drainedSinceRead = !inputUnreported;
  if (result.status == IoStatus::WouldBlock) {
    slowReads = 0;
    return false;
  }
  noteArrivalPace(result.count);
  received.append(std::string_view(raw.data(), result.count));
  if (result.lineError) noteFault(LineFault::Marked);
  checkErrorCounts();
  return received.count() > 0 || received.marked();
}

void DeviceSerialPort::Impl::noteArrivalPace(std::size_t count) {
  const Clock::time_point now = Clock::now();
  const bool slow = lastArrival && count > 0 && now - *lastArrival >= kTrickleCharTime * count;
  slowReads = slow ? slowReads + 1 : 0;
  lastArrival = now;
}

// On a trickling line, with more than one character sure to come: sleeps
// (stop requests and a hang-up still end the sleep) for the line time of
// all but the last of them, up to kMostGathered, so that one read takes
// them together. The last is left to the wait for input, which takes it as
// it arrives. False when there was nothing to gather.
bool DeviceSerialPort::Impl::gatherExpected() {
  if (slowReads < kSlowReadsToTrickle || expected < 2 || !queue.empty()) return false;
  const int gathered = std::min(expected - 1, kMostGathered);
  int millis = gathered * kCharMicros / 1000;
  if (deadline) millis = std::min(millis, millisLeft());
  if (millis <= 0) return false;
  (void)await(false, false, millis);
  return true;
}

void DeviceSerialPort::Impl::checkErrorCounts() {
  const std::optional<LineErrorCounts> counts = device->errorCounts();
  if (!counts) return;
  if (overrunsGrew(countsBefore, *counts)) received.markOverflow();
  if (lineErrorsGrew(countsBefore, *counts)) noteFault(LineFault::Counted);
  countsBefore = *counts;
}

void DeviceSerialPort::Impl::noteFault(LineFault cause) {
  if (!fault) fault = cause;
  if (cause == LineFault::Vanished) gone = true;
  received.markLineError();
}

int DeviceSerialPort::Impl::pendingCount() {
  const int buffered = received.count();
  if (buffered >= wire::kReceiveBufferSize || gone) return buffered;
  return std::min(wire::kReceiveBufferSize, buffered + heldByDriver());
}

// After a read that drained the driver, with nothing waited for or sent
// since, the driver is taken as still empty: only the program's own work
// has passed since, and the driver's own count lags the line by as much (it
// counts an arrival only once its receive work has passed it on). This
// spares a system call at every poll on a slow line; whatever the driver
// holds is counted after the next read, wait or write.
int DeviceSerialPort::Impl::heldByDriver() {
  if (drainedSinceRead) return 0;
  return std::max(0, device->inputQueued().value_or(0));
}

// ---- sending ----

void DeviceSerialPort::Impl::write(std::string_view bytes) {
  expected = 0;
  startWaiting();
  while (!bytes.empty()) {
    const std::size_t taken = offer(bytes);
    bytes.remove_prefix(taken);
    if (taken == 0) {
      giveUpWhenLate();
      awaitRoom(false);
    }
  }
}

std::size_t DeviceSerialPort::Impl::writeRun(std::string_view run, int waiting) {
  expected = 0;
  startWaiting();
  std::size_t done = 0;
  while (done < run.size()) {
    // The count is read before every offer, the first too: characters that
    // arrived with the organizer's last answer may already stop the run,
    // after the one character that goes out unchecked.
    const bool stopDue = stops.pending() != StopRequest::None || pendingCount() >= waiting;
    if (stopDue && done > 0) break;
    const std::size_t taken = offer(run.substr(done, stopDue ? 1 : std::string_view::npos));
    done += taken;
    if (taken == 0) {
      giveUpWhenLate();
      awaitRoom(true);
    }
  }
  return done;
}

// Queues what fits now without waiting: straight to the driver when nothing
// is queued before it. Returns how many bytes were queued.
std::size_t DeviceSerialPort::Impl::offer(std::string_view bytes) {
  if (gone) fail(lineFailure(LineFault::Vanished), "sending to");
  pushQueue();
  const std::size_t take = std::min(roomLeft(), bytes.size());
  const std::size_t direct = queue.empty() ? writeNow(bytes.substr(0, take)) : 0;
  if (gone) fail(lineFailure(LineFault::Vanished), "sending to");
  queue.append(bytes.substr(direct, take - direct));
  return take;
}

std::size_t DeviceSerialPort::Impl::roomLeft() {
  const std::size_t held = static_cast<std::size_t>(std::max(0, device->outputQueued().value_or(0)));
  const std::size_t used = queue.size() + held;
  return used < kTransmitLimit ? kTransmitLimit - used : 0;
}

std::size_t DeviceSerialPort::Impl::writeNow(std::string_view bytes) {
  if (bytes.empty() || gone) return 0;
  drainedSinceRead = false;
  lastArrival.reset();
  slowReads = 0;
  const IoResult result = device->write(bytes.data(), bytes.size());
  if (result.status == IoStatus::Gone) {
    noteFault(LineFault::Vanished);
    return 0;
  }
  if (result.status == IoStatus::WouldBlock) return 0;
  sentAny = true;
  return result.count;
}

void DeviceSerialPort::Impl::pushQueue() {
  if (queue.empty()) return;
  queue.erase(0, writeNow(queue));
}

// Waits until the transmit bound may have room again: the driver takes more
// of the queue, or the line has sent part of what the driver holds. With
// `lookForArrivals` the wait is also short while the port keeps a queue, so
// that the caller sees received characters soon.
void DeviceSerialPort::Impl::awaitRoom(bool lookForArrivals) {
  if (!queue.empty()) {
    if (await(false, true, lookForArrivals ? kRoomWaitMillis : millisLeft()).writable) pushQueue();
    return;
  }
  (void)await(false, false, kRoomWaitMillis);
}

void DeviceSerialPort::Impl::drainForClose() {
  while (!queue.empty() && !gone) {
    pushQueue();
    if (!queue.empty()) awaitRoom(false);
  }
  drainLine();
  if (!gone) (void)device->drain();
  if (sentAny && !gone) device->pause(kClosePauseMillis);
}

// Waits while the driver still holds characters for the line, honouring stop
// requests; a driver that does not tell is left to the final drain.
void DeviceSerialPort::Impl::drainLine() {
  while (!gone) {
    const std::optional<int> held = device->outputQueued();
    if (!held || *held <= 0) return;
    const int millis = std::min(kLongestDrainWaitMillis, (*held * kCharMicros + 999) / 1000);
    (void)await(false, false, millis);
  }
}

void DeviceSerialPort::Impl::finish(bool drained) {
  if (!drained) {
    queue.clear();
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
  if (!impl_) return;
  impl_->finish(false);
  release();
}

void DeviceSerialPort::open(SerialConfig config) {
  close();
  OpenedDevice opened = opener_(device_, config, stops_);
  if (opened.failure) {
    end_.fatalError(opened.failure->kind, "opening " + device_ + ": " + opened.failure->reason);
  }
  awaiting_ = Awaiting{};
  impl_ = std::make_unique<Impl>(std::move(opened.device), end_, stops_, device_, options_.waitLimit,
                                 awaiting_);
  end_.registerOpen(*this);
}

std::string DeviceSerialPort::readChars(int count) {
  if (!impl_) return {};
  return impl_->readChars(count);
}

void DeviceSerialPort::write(std::string_view bytes) {
  if (!impl_) return;
  impl_->write(bytes);
}

std::size_t DeviceSerialPort::writeRun(std::string_view run, int waiting) {
  if (!impl_) return 0;
  return impl_->writeRun(run, waiting);
}

void DeviceSerialPort::expect(int count) {
  if (impl_) impl_->expect(count);
}

int DeviceSerialPort::pendingCount() {
  if (!impl_) return 0;
  return impl_->pendingCount();
}

void DeviceSerialPort::close() {
  if (!impl_) return;
  if (closing_) {
    // The ending path interrupted the drain below: give up sending.
    impl_->finish(false);
    release();
    return;
  }
  closing_ = true;
  // A stop honoured in the drain (the ending path) unwinds through here;
  // the port is released on the way all the same.
  struct ReleaseOnUnwind {
    DeviceSerialPort& port;
    ~ReleaseOnUnwind() {
      if (!port.impl_) return;
      port.impl_->finish(false);
      port.release();
    }
  } guard{*this};
  impl_->drainForClose();
  impl_->finish(true);
  release();
}

void DeviceSerialPort::release() {
  end_.registerClosed(*this);
  impl_.reset();
  closing_ = false;
}

}  // namespace velna
