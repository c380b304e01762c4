/*
 * Acts as a serial device on a FakeLine shared with the test: sent bytes land in inbound, wait
 * reports them and read takes them. The mutex guards inbound and hungUp, which another thread may
 * change through send and hangUp; fields such as written and whenAwaited are used without it and
 * belong to the port's thread. Waits run in short slices of real time, unless the line has a
 * FakeClock to advance instead.
 */
#include "support/fake_serial_device.h"

#include <algorithm>
#include <chrono>

namespace velna::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Stop requests wake no condition variable: a wait looks at them this often.
constexpr std::chrono::milliseconds kStopLook{1};

}  // namespace

void FakeLine::hangUp() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    hungUp = true;
  }
  arrived.notify_all();
}

void FakeLine::send(std::string_view bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    inbound.append(bytes);
  }
  arrived.notify_all();
}

int FakeLine::held() const {
  const std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(inbound.size());
}

// settingsBefore_ reads the member line_, since the parameter has been moved from; line_ must stay
// declared before it.
FakeSerialDevice::FakeSerialDevice(std::shared_ptr<FakeLine> line, const StopRequests& stops,
                                   SerialConfig config)
    : line_(std::move(line)), stops_(stops), settingsBefore_(line_->settings) {
  line_->settings = config == SerialConfig::Backup ? "9600 8N2" : "9600 8N1";
}

DeviceWoken FakeSerialDevice::wait(bool input, bool output, int timeoutMillis) {
  if (line_->onWait) line_->onWait();
  // Done before the lock is taken, because held and send lock the same non-recursive mutex.
  if (input && line_->held() == 0 && !line_->whenAwaited.empty()) {
    line_->send(line_->whenAwaited.front());
    line_->whenAwaited.pop_front();
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMillis, 0));
  std::unique_lock<std::mutex> lock(line_->mutex);
  for (;;) {
    DeviceWoken woken;
    woken.readable = input && !line_->inbound.empty();
    woken.writable = output;
    woken.hungUp = line_->hungUp;
    woken.stop = stops_.pending() != StopRequest::None;
    if (woken.readable || woken.writable || woken.hungUp || woken.stop) return woken;
    // A negative limit has no length to advance by, so such a wait blocks in real time even with a
    // fake clock.
    if (line_->clock != nullptr && timeoutMillis >= 0) {
      line_->clock->advance(std::chrono::milliseconds(timeoutMillis));
      return woken;
    }
    const auto now = Clock::now();
    if (timeoutMillis >= 0 && now >= deadline) return woken;
    const auto slice = timeoutMillis >= 0 ? std::min<Clock::duration>(kStopLook, deadline - now)
                                          : Clock::duration(kStopLook);
    line_->arrived.wait_for(lock, slice);
  }
}

void FakeSerialDevice::pause(int millis) {
  if (line_->onWait) line_->onWait();
  if (line_->clock != nullptr) {
    if (stops_.pending() == StopRequest::None) line_->clock->advance(std::chrono::milliseconds(millis));
    return;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  std::unique_lock<std::mutex> lock(line_->mutex);
  while (stops_.pending() == StopRequest::None) {
    const auto now = Clock::now();
    if (now >= deadline) return;
    line_->arrived.wait_for(lock, std::min<Clock::duration>(kStopLook, deadline - now));
  }
}

ReadResult FakeSerialDevice::read(char* buffer, std::size_t capacity) {
  line_->readCapacities.push_back(capacity);
  std::unique_lock<std::mutex> lock(line_->mutex);
  if (line_->inbound.empty()) {
    // Reported only once the queue is empty, so bytes sent before the hang-up are still read.
    if (line_->hungUp) return {0, IoStatus::Gone};
    ++line_->emptyReads;
    return {0, IoStatus::WouldBlock, true};
  }
  const std::size_t n = std::min(capacity, line_->inbound.size());
  std::copy_n(line_->inbound.begin(), n, buffer);
  line_->inbound.erase(0, n);
  // Refilled after the copy, so the next chunk waits for another read even if this one had room.
  if (line_->inbound.empty() && !line_->afterDrain.empty()) {
    line_->inbound = std::move(line_->afterDrain.front());
    line_->afterDrain.pop_front();
  }
  // With 5 bytes held, capacity 8 gives true and capacity 5 gives false, though both empty the
  // queue.
  return {n, IoStatus::Done, n < capacity};
}

IoResult FakeSerialDevice::write(const char* bytes, std::size_t count) {
  line_->written.append(bytes, count);
  // The mutex is not held here, so the callback may call send.
  if (line_->onWrite) line_->onWrite(*line_, std::string_view(bytes, count));
  return {count, IoStatus::Done};
}

void FakeSerialDevice::lowerLatency() {
  line_->latencyCalls.push_back("lower");
  // before_ is set only when the flag really changes, so a repeated call keeps the first value and
  // restoreLatency has nothing to undo otherwise.
  if (!line_->latencySettable || line_->lowLatency) return;
  before_ = line_->lowLatency;
  line_->lowLatency = true;
}

void FakeSerialDevice::restoreLatency() {
  line_->latencyCalls.push_back("restore");
  if (!before_) return;
  line_->lowLatency = *before_;
  before_.reset();
}

void FakeSerialDevice::dropModemLines() {
  ++line_->modemLineDrops;
  line_->lineEnds.push_back("drop modem lines");
}

void FakeSerialDevice::restoreSettings() {
  line_->lineEnds.push_back("restore settings");
  // A second call is logged but changes nothing, as the first one emptied the saved value.
  if (!settingsBefore_) return;
  line_->settings = *settingsBefore_;
  settingsBefore_.reset();
}

DeviceOpener fakeDeviceOpener(std::shared_ptr<FakeLine> line) {
  return [line](const std::string&, SerialConfig config, const StopRequests& stops) {
    return OpenedDevice{std::make_unique<FakeSerialDevice>(line, stops, config), std::nullopt};
  };
}

}  // namespace velna::testing
