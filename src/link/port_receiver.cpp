#include "link/port_receiver.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace velna {

namespace {

constexpr std::size_t kReceiveCapacity = wire::kReceiveBufferSize;
// One character at 9600 baud with two stop bits, rounded up.
constexpr int kCharMicros = 1146;
// A line trickles, its characters coming one by one rather than in bursts,
// when this many reads in a row, since the port last wrote, each took at
// least this long per character. One slow read alone may be a burst's
// sender that was held up; and the time across a write is the organizer's
// answer, not the line's pace.
constexpr int kSlowReadsToTrickle = 2;
constexpr std::chrono::microseconds kTrickleCharTime{500};
// The most characters left to gather in the driver in one sleep.
constexpr int kMostGathered = 8;

}  // namespace

PortReceiver::PortReceiver(SerialDevice& device, const PortClock& clock)
    : device_(device), clock_(clock), countsBefore_(device.errorCounts().value_or(LineErrorCounts{})) {}

std::optional<SerialFailure> PortReceiver::takeBuffered(std::string& chars, std::size_t count) {
  while (chars.size() < count) {
    const ReceiveBuffer::Taken taken = received_.take();
    switch (taken.next) {
      case ReceiveBuffer::Next::Char:
        chars.push_back(taken.ch);
        if (expected_ > 0) --expected_;
        break;
      case ReceiveBuffer::Next::LineError: {
        const LineFault cause = fault_.value_or(LineFault::Marked);
        fault_.reset();
        return lineFailure(cause);
      }
      case ReceiveBuffer::Next::Overflow: return overflowFailure();
      case ReceiveBuffer::Next::Empty: return std::nullopt;
    }
  }
  return std::nullopt;
}

bool PortReceiver::takeFromDevice() {
  if (gone_) {
    noteFault(LineFault::Vanished);
    return true;
  }
  // Only as much as the buffer has room for: the rest waits in the driver.
  const std::size_t room = kReceiveCapacity - static_cast<std::size_t>(received_.count());
  const ReadResult result = device_.read(raw_.data(), room);
  if (result.status == IoStatus::Gone) {
    noteFault(LineFault::Vanished);
    return true;
  }
  inputUnreported_ = result.status == IoStatus::Done && !result.drained;
  drainedSinceRead_ = !inputUnreported_;
  if (result.status == IoStatus::WouldBlock) {
    slowReads_ = 0;
    return false;
  }
  noteArrivalPace(result.count);
  received_.append(std::string_view(raw_.data(), result.count));
  if (result.lineError) noteFault(LineFault::Marked);
  checkErrorCounts();
  return received_.count() > 0 || received_.marked();
}

void PortReceiver::noteArrivalPace(std::size_t count) {
  const PortClock::TimePoint now = clock_.now();
  const bool slow = lastArrival_ && count > 0 && now - *lastArrival_ >= kTrickleCharTime * count;
  slowReads_ = slow ? slowReads_ + 1 : 0;
  lastArrival_ = now;
}

// The last of them is left to the wait for input, which takes it as it
// arrives.
int PortReceiver::gatherMillis(bool sending) const {
  if (slowReads_ < kSlowReadsToTrickle || expected_ < 2 || sending) return 0;
  const int gathered = std::min(expected_ - 1, kMostGathered);
  return gathered * kCharMicros / 1000;
}

void PortReceiver::checkErrorCounts() {
  const std::optional<LineErrorCounts> counts = device_.errorCounts();
  if (!counts) return;
  if (bufferOverrunGrew(countsBefore_, *counts)) received_.markOverflow();
  // A line error is reported before an overrun counted with it.
  if (lineErrorsGrew(countsBefore_, *counts)) noteFault(LineFault::Counted);
  if (hardwareOverrunGrew(countsBefore_, *counts)) noteFault(LineFault::Overrun);
  countsBefore_ = *counts;
}

void PortReceiver::noteFault(LineFault cause) {
  if (!fault_) fault_ = cause;
  if (cause == LineFault::Vanished) gone_ = true;
  received_.markLineError();
}

void PortReceiver::noteWoken(const DeviceWoken& woken) {
  drainedSinceRead_ = false;
  if (woken.readable) inputUnreported_ = true;
  if (woken.hungUp && !woken.readable) noteFault(LineFault::Vanished);
}

void PortReceiver::noteSending() {
  drainedSinceRead_ = false;
  lastArrival_.reset();
  slowReads_ = 0;
}

int PortReceiver::pendingCount() {
  const int buffered = received_.count();
  if (buffered >= wire::kReceiveBufferSize || gone_) return buffered;
  return std::min(wire::kReceiveBufferSize, buffered + heldByDriver());
}

// After a read that drained the driver, with nothing waited for or sent
// since, the driver is taken as still empty: only the program's own work
// has passed since, and the driver's own count lags the line by as much (it
// counts an arrival only once its receive work has passed it on). This
// spares a system call at every poll on a slow line; whatever the driver
// holds is counted after the next read, wait or write.
int PortReceiver::heldByDriver() {
  if (drainedSinceRead_) return 0;
  return std::max(0, device_.inputQueued().value_or(0));
}

}  // namespace velna
