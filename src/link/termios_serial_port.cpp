#include "link/termios_serial_port.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "link/line_marks.h"
#include "link/serial_failure.h"
#include "link/serial_receive_buffer.h"
#include "link/serial_wait.h"
#include "link/termios_device.h"
#include "link/wire.h"

namespace velna {

namespace {

// After tcdrain: the last character's shifting out, and USB adapters that
// report drained while their own FIFO still holds characters.
constexpr int kClosePauseMillis = 200;
constexpr std::size_t kReadChunk = 512;
constexpr std::size_t kTransmitLimit = wire::kTransmitBufferSize;

enum class SendResult { Sent, Stopped, Gone };

}  // namespace

struct TermiosSerialPort::Impl {
  Impl(std::unique_ptr<TermiosDevice> opened, ProgramEnd& programEnd,
       const StopRequests& stopRequests, const std::string& path);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The program's thread.
  std::string readChars(int count);
  void write(std::string_view bytes);
  int pendingCount();
  void drainForClose();
  void finish(bool drained);
  void discardOutput();

  // The receiver thread.
  void receive();
  [[nodiscard]] bool takeFromDevice(std::array<char, kReadChunk>& raw);
  void checkErrorCounts();
  void lineFault(LineFault fault);
  void lineFaultLocked(LineFault fault);
  void wakeReaderLocked();

  // The sender thread.
  void send();
  [[nodiscard]] bool awaitWork();
  [[nodiscard]] SendResult sendAll(const std::string& chunk);
  void settle();
  void failSending();

  // Waits for `event` or a stop request, which it honours.
  void await(WakeEvent& event);
  [[noreturn]] void fail(const SerialFailure& failure, std::string_view doing);

  const std::unique_ptr<TermiosDevice> device;
  ProgramEnd& end;
  const StopRequests& stops;
  const std::string path;

  // Receiving. Reads from the device happen under rxLock, so a character
  // is either still in the driver or already counted in `received`.
  std::mutex rxLock;
  ReceiveBuffer received;
  std::optional<LineFault> fault;
  bool readerWaiting = false;
  WakeEvent rxReady;
  LineMarkDecoder decoder;           // receiver thread only
  LineErrorCounts countsAtOpen;      // receiver thread only

  // Sending: characters queued plus those the driver still holds stay
  // within the transmit buffer's 512.
  std::mutex txLock;
  std::string queue;
  std::size_t inFlight = 0;
  bool sentAny = false;
  WakeEvent txWork;
  WakeEvent txProgress;

  std::atomic<bool> vanished{false};
  WakeEvent stop;
  std::thread receiver;
  std::thread sender;
};

TermiosSerialPort::Impl::Impl(std::unique_ptr<TermiosDevice> opened, ProgramEnd& programEnd,
                              const StopRequests& stopRequests, const std::string& devicePath)
    : device(std::move(opened)), end(programEnd), stops(stopRequests), path(devicePath) {
  countsAtOpen = device->errorCounts().value_or(LineErrorCounts{});
  receiver = startWithSignalsBlocked([this] { receive(); });
  sender = startWithSignalsBlocked([this] { send(); });
}

TermiosSerialPort::Impl::~Impl() {
  stop.signal();
  receiver.join();
  sender.join();
}

// ---- the program's thread ----

void TermiosSerialPort::Impl::await(WakeEvent& event) {
  std::array<pollfd, 2> entries{{{event.fd(), POLLIN, 0}, {stops.wakeFd(), POLLIN, 0}}};
  waitForAny(entries.data(), entries.size());
  if (ready(entries[1]) && stops.pending() != StopRequest::None) end.honourStop();
  event.clear();
}

void TermiosSerialPort::Impl::fail(const SerialFailure& failure, std::string_view doing) {
  end.fatalError(failure.kind, std::string(doing) + " " + path + ": " + failure.reason);
}

std::string TermiosSerialPort::Impl::readChars(int count) {
  std::string result;
  while (static_cast<int>(result.size()) < count) {
    ReceiveBuffer::Taken taken;
    LineFault cause = LineFault::Marked;
    {
      const std::lock_guard lock(rxLock);
      taken = received.take();
      if (taken.next == ReceiveBuffer::Next::LineError) {
        cause = fault.value_or(LineFault::Marked);
        fault.reset();
      }
      readerWaiting = taken.next == ReceiveBuffer::Next::Empty;
    }
    switch (taken.next) {
      case ReceiveBuffer::Next::Char: result.push_back(taken.ch); break;
      case ReceiveBuffer::Next::LineError: fail(lineFailure(cause), "receiving from");
      case ReceiveBuffer::Next::Overflow: fail(overflowFailure(), "receiving from");
      case ReceiveBuffer::Next::Empty: await(rxReady); break;
    }
  }
  return result;
}

int TermiosSerialPort::Impl::pendingCount() {
  const std::lock_guard lock(rxLock);
  return received.count();
}

void TermiosSerialPort::Impl::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (vanished.load()) fail(lineFailure(LineFault::Vanished), "sending to");
    std::size_t taken = 0;
    {
      const std::lock_guard lock(txLock);
      const std::size_t used = queue.size() + inFlight;
      taken = std::min(bytes.size(), used < kTransmitLimit ? kTransmitLimit - used : 0);
      queue.append(bytes.substr(0, taken));
    }
    if (taken == 0) {
      await(txProgress);
      continue;
    }
    bytes.remove_prefix(taken);
    txWork.signal();
  }
}

void TermiosSerialPort::Impl::drainForClose() {
  for (;;) {
    {
      const std::lock_guard lock(txLock);
      if ((queue.empty() && inFlight == 0) || vanished.load()) break;
    }
    await(txProgress);
  }
  (void)device->drain();
  bool pause = false;
  {
    const std::lock_guard lock(txLock);
    pause = sentAny && !vanished.load();
  }
  if (pause) pauseUnlessReadable(stops.wakeFd(), kClosePauseMillis);
}

void TermiosSerialPort::Impl::discardOutput() {
  {
    const std::lock_guard lock(txLock);
    queue.clear();
  }
  // Also ends a tcdrain the sender may be in.
  device->discardOutput();
}

void TermiosSerialPort::Impl::finish(bool drained) {
  if (!drained) discardOutput();
  device->dropModemLines();
}

// ---- the receiver thread ----

void TermiosSerialPort::Impl::receive() {
  std::array<char, kReadChunk> raw{};
  bool deviceGone = false;
  for (;;) {
    std::array<pollfd, 2> entries{{{stop.fd(), POLLIN, 0}, {device->fd(), POLLIN, 0}}};
    // A gone device stays ready for ever: it is no longer watched.
    waitForAny(entries.data(), deviceGone ? 1 : 2);
    if (ready(entries[0])) return;
    if ((entries[1].revents & POLLIN) != 0) {
      deviceGone = !takeFromDevice(raw);
      if (!deviceGone) checkErrorCounts();
    } else {
      lineFault(LineFault::Vanished);
      deviceGone = true;
    }
  }
}

bool TermiosSerialPort::Impl::takeFromDevice(std::array<char, kReadChunk>& raw) {
  const std::lock_guard lock(rxLock);
  const IoResult result = device->read(raw.data(), raw.size());
  if (result.status == IoStatus::Gone) {
    lineFaultLocked(LineFault::Vanished);
    return false;
  }
  if (result.status == IoStatus::WouldBlock) return true;
  const DecodedInput input = decoder.decode(std::string_view(raw.data(), result.count));
  received.append(input.chars);
  if (input.lineError) lineFaultLocked(LineFault::Marked);
  wakeReaderLocked();
  return true;
}

void TermiosSerialPort::Impl::checkErrorCounts() {
  const std::optional<LineErrorCounts> counts = device->errorCounts();
  if (!counts) return;
  if (countsGrew(countsAtOpen, *counts)) lineFault(LineFault::Counted);
  countsAtOpen = *counts;
}

void TermiosSerialPort::Impl::lineFault(LineFault cause) {
  const std::lock_guard lock(rxLock);
  lineFaultLocked(cause);
}

void TermiosSerialPort::Impl::lineFaultLocked(LineFault cause) {
  if (!fault) fault = cause;
  if (cause == LineFault::Vanished) vanished.store(true);
  received.markLineError();
  wakeReaderLocked();
  // A writer waiting for room must learn that the device is gone.
  if (cause == LineFault::Vanished) txProgress.signal();
}

void TermiosSerialPort::Impl::wakeReaderLocked() {
  if (readerWaiting) rxReady.signal();
}

// ---- the sender thread ----

void TermiosSerialPort::Impl::send() {
  std::string chunk;
  for (;;) {
    {
      const std::lock_guard lock(txLock);
      chunk.clear();
      chunk.swap(queue);
      inFlight = chunk.size();
    }
    if (chunk.empty()) {
      if (!awaitWork()) return;
      continue;
    }
    switch (sendAll(chunk)) {
      case SendResult::Sent: settle(); break;
      case SendResult::Stopped: return;
      case SendResult::Gone:
        failSending();
        while (awaitWork()) {
          // Nothing more is sent to a gone device; only the stop ends this.
        }
        return;
    }
  }
}

bool TermiosSerialPort::Impl::awaitWork() {
  std::array<pollfd, 2> entries{{{stop.fd(), POLLIN, 0}, {txWork.fd(), POLLIN, 0}}};
  waitForAny(entries.data(), entries.size());
  if (ready(entries[0])) return false;
  txWork.clear();
  return true;
}

SendResult TermiosSerialPort::Impl::sendAll(const std::string& chunk) {
  std::size_t done = 0;
  while (done < chunk.size()) {
    const IoResult result = device->write(chunk.data() + done, chunk.size() - done);
    if (result.status == IoStatus::Gone) return SendResult::Gone;
    if (result.status == IoStatus::Done) {
      done += result.count;
      continue;
    }
    std::array<pollfd, 2> entries{{{stop.fd(), POLLIN, 0}, {device->fd(), POLLOUT, 0}}};
    waitForAny(entries.data(), entries.size());
    if (ready(entries[0])) return SendResult::Stopped;
  }
  return SendResult::Sent;
}

void TermiosSerialPort::Impl::settle() {
  // Where the driver tells what it still holds, that part stays counted
  // until the line has sent it; elsewhere what the driver took counts as sent.
  {
    const std::lock_guard lock(txLock);
    sentAny = true;
  }
  const std::optional<int> held = device->outputQueued();
  if (held && *held > 0) {
    {
      const std::lock_guard lock(txLock);
      inFlight = std::min(inFlight, static_cast<std::size_t>(*held));
    }
    txProgress.signal();
    (void)device->drain();
  }
  {
    const std::lock_guard lock(txLock);
    inFlight = 0;
  }
  txProgress.signal();
}

void TermiosSerialPort::Impl::failSending() {
  {
    const std::lock_guard lock(txLock);
    queue.clear();
    inFlight = 0;
  }
  lineFault(LineFault::Vanished);
}

// ---- the port ----

TermiosSerialPort::TermiosSerialPort(std::string device, ProgramEnd& end, const StopRequests& stops)
    : device_(std::move(device)), end_(end), stops_(stops) {}

TermiosSerialPort::~TermiosSerialPort() {
  // Every ending path closes the port before this runs; an open one is
  // released here without sending the rest, since a destructor cannot wait.
  if (!impl_) return;
  impl_->finish(false);
  release();
}

void TermiosSerialPort::open(SerialConfig config) {
  close();
  OpenedDevice opened = TermiosDevice::open(device_, config);
  if (opened.failure) {
    end_.fatalError(opened.failure->kind, "opening " + device_ + ": " + opened.failure->reason);
  }
  impl_ = std::make_unique<Impl>(std::move(opened.device), end_, stops_, device_);
  end_.registerOpen(*this);
}

std::string TermiosSerialPort::readChars(int count) {
  if (!impl_) return {};
  return impl_->readChars(count);
}

void TermiosSerialPort::write(std::string_view bytes) {
  if (!impl_) return;
  impl_->write(bytes);
}

int TermiosSerialPort::pendingCount() {
  if (!impl_) return 0;
  return impl_->pendingCount();
}

void TermiosSerialPort::close() {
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
    TermiosSerialPort& port;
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

void TermiosSerialPort::release() {
  end_.registerClosed(*this);
  impl_.reset();
  closing_ = false;
}

}  // namespace velna
