#include "link/comm_device.h"

#include <algorithm>

#include "link/com_port_names.h"

// Receiving: one overlapped read at a time. A wait for input starts one of
// a single character and waits on it and the stop requests' event together;
// what it took is held here, counted as the driver's, until the port reads
// it, with what the driver holds (cbInQue), which a read then takes at once.
// ClearCommError's error flags, which it clears, are added up into counters
// as Linux keeps them.
//
// Sending: one overlapped write at a time, which the driver holds until it
// has sent it; the port keeps the rest meanwhile.

namespace velna {

namespace {

// A read ends as soon as one character is there (the interval and the
// multiplier at MAXDWORD), or after this long with none, when the next wait
// starts another. Wine does not keep to this: a read that finds fewer
// characters than it asks for takes them and goes on waiting for the rest.
// So every read asks for no more than is sure to come at once: one
// character while it waits, what the driver holds when it takes.
constexpr unsigned long kIdleReadMillis = 1000;
// Asked of the driver for its queues; a request it may ignore.
constexpr int kDriverQueueSize = 4096;

CommLineState lineSettings(CommLineState state, SerialConfig config) {
  state.baudRate = 9600;
  state.byteSize = 8;
  state.parity = CommParity::None;
  state.stopBits = config == SerialConfig::Backup ? CommStopBits::Two : CommStopBits::One;
  state.binary = true;
  state.parityCheck = false;
  state.outxCtsFlow = false;
  state.outxDsrFlow = false;
  state.dsrSensitivity = false;
  state.outX = false;
  state.inX = false;
  state.errorChar = false;
  state.nullStrip = false;
  state.abortOnError = false;
  state.dtrControl = CommDtrControl::Enable;
  state.rtsControl = CommRtsControl::Disable;
  return state;
}

// SetCommState may take a DCB and keep some of its old fields, so the state
// is read back. The modem lines are compared only as far as flow control
// goes: a port without them (a pseudo-terminal under Wine) reads them back
// as it likes, and they are set on their own after the settings.
bool settingsTook(const CommLineState& want, const CommLineState& got) {
  return want.baudRate == got.baudRate && want.byteSize == got.byteSize && want.parity == got.parity &&
         want.stopBits == got.stopBits && want.binary == got.binary &&
         want.parityCheck == got.parityCheck && want.outxCtsFlow == got.outxCtsFlow &&
         want.outxDsrFlow == got.outxDsrFlow && want.dsrSensitivity == got.dsrSensitivity &&
         want.outX == got.outX && want.inX == got.inX && want.errorChar == got.errorChar &&
         want.nullStrip == got.nullStrip && want.abortOnError == got.abortOnError &&
         got.dtrControl != CommDtrControl::Handshake && got.rtsControl != CommRtsControl::Handshake &&
         got.rtsControl != CommRtsControl::Toggle;
}

SerialFailure openFailure(int error, const CommSystem& system, bool nameFound) {
  switch (error) {
    case comm::kFileNotFound:
    case comm::kPathNotFound:
      return missingDevice(nameFound ? system.portsFound() : "");
    // Windows holds a COM port for one program: a second one is refused.
    case comm::kAccessDenied:
    case comm::kSharingViolation:
      return busyDevice("");
    default:
      return unavailableDevice(system.reason(error));
  }
}

void addFlags(LineErrorCounts& counts, unsigned errors) {
  if ((errors & comm::kFrame) != 0) ++counts.frame;
  if ((errors & comm::kRxParity) != 0) ++counts.parity;
  if ((errors & comm::kBreak) != 0) ++counts.brk;
  if ((errors & comm::kOverrun) != 0) ++counts.overrun;
  if ((errors & comm::kRxOver) != 0) ++counts.bufferOverrun;
}

}  // namespace

OpenedDevice CommDevice::open(CommSystem& system, const std::string& name, SerialConfig config,
                              bool nameFound) {
  CommSystem::Opened opened = system.open(comPortPath(name));
  if (!opened.port) return {nullptr, openFailure(opened.error, system, nameFound)};
  auto device = std::make_unique<CommDevice>(Token{}, std::move(opened.port));
  if (std::optional<SerialFailure> failure = device->setUp(system, config)) {
    return {nullptr, std::move(failure)};
  }
  return {std::move(device), std::nullopt};
}

std::optional<SerialFailure> CommDevice::setUp(const CommSystem& system, SerialConfig config) {
  const auto failed = [&system](CommResult result) { return unavailableDevice(system.reason(result.error)); };
  CommLineState current;
  if (const CommResult r = port_->getState(current); !r.ok()) return failed(r);
  const CommLineState want = lineSettings(current, config);
  if (const CommResult r = port_->setState(want); !r.ok()) return failed(r);
  // Only now is there anything to put back: a refused SetCommState changed nothing.
  savedState_ = current;
  CommLineState got;
  if (const CommResult r = port_->getState(got); !r.ok()) return failed(r);
  if (!settingsTook(want, got)) return settingsRefused();

  (void)port_->setQueueSizes(kDriverQueueSize, kDriverQueueSize);
  if (CommTimeouts found; port_->getTimeouts(found).ok()) savedTimeouts_ = found;
  CommTimeouts timeouts;
  timeouts.readInterval = CommTimeouts::kForever;
  timeouts.readTotalMultiplier = CommTimeouts::kForever;
  timeouts.readTotalConstant = kIdleReadMillis;
  if (const CommResult r = port_->setTimeouts(timeouts); !r.ok()) return failed(r);

  // After the settings, as on Linux; a port without modem lines answers
  // ERROR_NOT_SUPPORTED.
  for (const CommEscape line : {CommEscape::SetDtr, CommEscape::ClearRts}) {
    const CommResult r = port_->escape(line);
    if (!r.ok() && r.error != comm::kNotSupported) return failed(r);
  }
  if (const CommResult r = port_->purge(true, true); !r.ok()) return failed(r);
  return std::nullopt;
}

CommDevice::~CommDevice() {
  restoreSettings();
  // Cancels the device asked for itself: their ends are no failure.
  if (reading_) {
    port_->cancel(CommIo::Read);
    (void)port_->finish(CommIo::Read, true);
  }
  if (writePending_) {
    port_->cancel(CommIo::Write);
    (void)port_->finish(CommIo::Write, true);
  }
}

bool CommDevice::query(CommStatus& status) {
  if (!statusSupported_ || gone_) return false;
  const CommResult result = port_->clearErrors(status);
  if (result.ok()) {
    addFlags(counts_, status.errors);
    return true;
  }
  if (result.error == comm::kNotSupported) {
    statusSupported_ = false;
  } else {
    gone_ = true;
  }
  return false;
}

void CommDevice::startReading() {
  const CommTransfer started = port_->startRead(readBuffer_.data(), 1);
  switch (started.state) {
    case CommTransfer::State::Done: arrived_.append(readBuffer_.data(), started.count); break;
    case CommTransfer::State::Pending: reading_ = true; break;
    case CommTransfer::State::Failed: gone_ = true; break;
  }
}

void CommDevice::collectRead(bool wait) {
  if (!reading_) return;
  const CommTransfer ended = port_->finish(CommIo::Read, wait);
  if (ended.state == CommTransfer::State::Pending) return;
  reading_ = false;
  if (ended.state == CommTransfer::State::Done) {
    arrived_.append(readBuffer_.data(), ended.count);
  } else {
    gone_ = true;
  }
}

void CommDevice::collectWrite(bool wait) {
  if (!writePending_) return;
  const CommTransfer ended = port_->finish(CommIo::Write, wait);
  if (ended.state == CommTransfer::State::Pending) return;
  writePending_ = false;
  if (ended.state == CommTransfer::State::Failed) gone_ = true;
}

DeviceWoken CommDevice::wait(bool input, bool output, int timeoutMillis) {
  collectRead(false);
  collectWrite(false);
  if (input && !gone_ && arrived_.empty() && !reading_) startReading();
  DeviceWoken woken;
  const auto look = [&] {
    woken.readable = input && !arrived_.empty();
    woken.writable = output && !writePending_ && !gone_;
    woken.hungUp = gone_;
  };
  look();
  if (woken.readable || woken.writable || woken.hungUp) return woken;
  const CommWoken ended = port_->wait(input && reading_, output && writePending_, timeoutMillis);
  if (ended.readDone) collectRead(false);
  if (ended.writeDone) collectWrite(false);
  look();
  woken.stop = ended.stop;
  return woken;
}

void CommDevice::pause(int millis) { (void)port_->wait(false, false, millis); }

std::size_t CommDevice::readHeld(char* buffer, std::size_t capacity) {
  CommStatus status;
  if (capacity == 0 || !query(status) || status.inQueue <= 0) return 0;
  const std::size_t asked = std::min({capacity, readBuffer_.size(), static_cast<std::size_t>(status.inQueue)});
  CommTransfer done = port_->startRead(readBuffer_.data(), asked);
  // With that many characters in the driver's queue the read ends at once,
  // even when the driver finishes it apart.
  if (done.state == CommTransfer::State::Pending) {
    reading_ = true;
    done = port_->finish(CommIo::Read, true);
    reading_ = false;
  }
  if (done.state == CommTransfer::State::Failed) {
    gone_ = true;
    return 0;
  }
  std::copy_n(readBuffer_.data(), done.count, buffer);
  return done.count;
}

ReadResult CommDevice::read(char* buffer, std::size_t capacity) {
  collectRead(false);
  // A read under way takes the first arrivals; with the driver holding some
  // it is about to end.
  if (reading_ && arrived_.empty()) {
    CommStatus status;
    if (query(status) && status.inQueue > 0) collectRead(true);
  }
  std::size_t count = std::min(capacity, arrived_.size());
  std::copy_n(arrived_.data(), count, buffer);
  arrived_.erase(0, count);
  bool drained = count < capacity;
  if (drained && !reading_ && !gone_) {
    const std::size_t asked = capacity - count;
    const std::size_t taken = readHeld(buffer + count, asked);
    count += taken;
    drained = taken < asked;
  }
  if (count > 0) return {count, IoStatus::Done, drained};
  if (gone_) return {0, IoStatus::Gone};
  return {0, IoStatus::WouldBlock, true};
}

IoResult CommDevice::write(const char* bytes, std::size_t count) {
  collectWrite(false);
  if (gone_) return {0, IoStatus::Gone};
  if (writePending_ || count == 0) return {0, IoStatus::WouldBlock};
  writing_.assign(bytes, count);
  const CommTransfer started = port_->startWrite(writing_.data(), writing_.size());
  switch (started.state) {
    case CommTransfer::State::Done: return {started.count, IoStatus::Done};
    case CommTransfer::State::Pending: writePending_ = true; return {count, IoStatus::Done};
    case CommTransfer::State::Failed: break;
  }
  gone_ = true;
  return {0, IoStatus::Gone};
}

std::optional<int> CommDevice::inputQueued() {
  collectRead(false);
  CommStatus status;
  const bool told = query(status);
  if (!told && arrived_.empty()) return std::nullopt;
  return static_cast<int>(arrived_.size()) + (told ? std::max(status.inQueue, 0) : 0);
}

std::optional<int> CommDevice::outputQueued() {
  collectWrite(false);
  CommStatus status;
  if (!query(status)) return std::nullopt;
  // A driver that counts a write under way only as it sends it is not
  // trusted with fewer.
  const int underWay = writePending_ ? static_cast<int>(writing_.size()) : 0;
  return std::max(status.outQueue, underWay);
}

std::optional<LineErrorCounts> CommDevice::errorCounts() {
  CommStatus status;
  if (!query(status)) return std::nullopt;
  return counts_;
}

bool CommDevice::drain() {
  collectWrite(true);
  if (gone_) return false;
  if (!port_->flush().ok()) gone_ = true;
  return !gone_;
}

void CommDevice::discardOutput() {
  (void)port_->purge(false, true);
  if (writePending_) {
    // Ended by the purge or by this cancel, which the device asked for.
    port_->cancel(CommIo::Write);
    (void)port_->finish(CommIo::Write, true);
    writePending_ = false;
  }
}

void CommDevice::dropModemLines() {
  (void)port_->escape(CommEscape::ClearDtr);
  (void)port_->escape(CommEscape::ClearRts);
}

void CommDevice::restoreSettings() {
  if (savedState_) {
    CommLineState state = *savedState_;
    state.dtrControl = CommDtrControl::Disable;
    state.rtsControl = CommRtsControl::Disable;
    (void)port_->setState(state);
  }
  if (savedTimeouts_) (void)port_->setTimeouts(*savedTimeouts_);
  savedState_.reset();
  savedTimeouts_.reset();
}

}  // namespace velna
