#include "link/termios_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "link/serial_devices.h"
#include "link/serial_port_factory.h"

namespace velna {

namespace {

// Pseudo-terminals and some adapters have no modem lines and no exclusive
// mode; they answer ENOTTY (EINVAL before Linux 5.13).
bool notSupported(int error) { return error == ENOTTY || error == EINVAL; }

// Starts from the settings the device has now, so that bits not named here keep the driver's
// values.
termios lineSettings(termios t, SerialConfig config) {
  ::cfmakeraw(&t);
  // cfmakeraw leaves some of these alone, such as IGNPAR and IXOFF. IGNPAR must be off, or
  // characters with errors would be dropped instead of marked.
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
  // Line errors and breaks are marked in the stream (line_marks.h).
  t.c_iflag |= INPCK | PARMRK;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL keeps a missing carrier from hanging up the line, and HUPCL lowers the modem lines at
  // the last close.
  t.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
  // The second stop bit makes a character 11 bits instead of 10: at 9600 baud about 872 characters
  // a second instead of 960.
  if (config == SerialConfig::Backup) t.c_cflag |= CSTOPB;
  // With VMIN 0 an empty port would answer 0, which read takes for a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  return t;
}

// tcsetattr succeeds when any one change applied, so the result is compared.
bool settingsTook(const termios& want, const termios& got) {
  // IMAXBEL, ECHOE, ECHOK, PARODD and HUPCL are set above but left out of these masks, so a driver
  // that ignores them does not make the opening fail.
  constexpr tcflag_t kInput = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                              ICRNL | IXON | IXOFF | IXANY;
  constexpr tcflag_t kOutput = OPOST;
  constexpr tcflag_t kLocal = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
  constexpr tcflag_t kControl = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
  return (want.c_iflag & kInput) == (got.c_iflag & kInput) &&
         (want.c_oflag & kOutput) == (got.c_oflag & kOutput) &&
         (want.c_lflag & kLocal) == (got.c_lflag & kLocal) &&
         (want.c_cflag & kControl) == (got.c_cflag & kControl) &&
         ::cfgetispeed(&got) == B9600 && ::cfgetospeed(&got) == B9600 &&
         got.c_cc[VMIN] == want.c_cc[VMIN] && got.c_cc[VTIME] == want.c_cc[VTIME];
}

// The reason of a failed call on the device, with the holder of a busy one
// and, for a missing one, the devices found under `systemRoot` when given.
SerialFailure failureNow(const std::string& path, const std::optional<std::string>& systemRoot) {
  // Saved first, since the look-ups below make calls of their own that may change errno.
  const int error = errno;
  // EWOULDBLOCK comes from the flock of a device locked elsewhere, EBUSY from opening one in
  // exclusive mode.
  const bool busy = error == EBUSY || error == EWOULDBLOCK;
  const bool missing = error == ENOENT || error == ENODEV || error == ENXIO;
  // Without a root the holder is still looked up, under "/", but no devices are listed.
  return openFailure(error, busy ? holderOf(systemRoot.value_or("/"), path) : "",
                     missing && systemRoot ? serialDevicePaths(*systemRoot) : "");
}

}  // namespace

const std::string_view kDefaultSerialDevice = "/dev/ttyS0";

OpenedDevice openSystemDevice(const std::string& path, SerialConfig config, const StopRequests& stops,
                              const std::optional<std::string>& systemRoot) {
  return TermiosDevice::open(path, config, stops, systemRoot);
}

OpenedDevice TermiosDevice::open(const std::string& path, SerialConfig config, const StopRequests& stops,
                                  const std::optional<std::string>& systemRoot) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {nullptr, failureNow(path, systemRoot)};
  // From here the object owns the descriptor, so a failed setUp closes it, and gives up a lock
  // already taken, through the destructor.
  auto device = std::make_unique<TermiosDevice>(Token{}, fd, stops);
  if (std::optional<SerialFailure> failure = device->setUp(path, config, systemRoot)) {
    return {nullptr, std::move(failure)};
  }
  // After setUp, because DeviceWait aborts the program on a descriptor that epoll refuses, such as
  // a regular file; tcgetattr has turned those away by now.
  device->waits_ = std::make_unique<DeviceWait>(fd, stops.wakeFd());
  return {std::move(device), std::nullopt};
}

std::optional<SerialFailure> TermiosDevice::setUp(const std::string& path, SerialConfig config,
                                                  const std::optional<std::string>& systemRoot) {
  termios current {};
  if (::tcgetattr(fd_, &current) != 0) return failureNow(path, systemRoot);
  // flock first: TIOCEXCL alone leaves a race between two openers, and root
  // passes TIOCEXCL anyway.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return failureNow(path, systemRoot);
  locked_ = true;
  if (::ioctl(fd_, TIOCEXCL) != 0 && !notSupported(errno)) return failureNow(path, systemRoot);

  // Read again now that the device is held: what close puts back.
  if (::tcgetattr(fd_, &current) != 0) return failureNow(path, systemRoot);
  saved_ = current;
  const termios want = lineSettings(current, config);
  if (::tcsetattr(fd_, TCSANOW, &want) != 0) return failureNow(path, systemRoot);
  termios got {};
  if (::tcgetattr(fd_, &got) != 0) return failureNow(path, systemRoot);
  if (!settingsTook(want, got)) return settingsRefused();

  // After the settings: some drivers reset the lines when settings change.
  const int dtr = TIOCM_DTR;
  const int rts = TIOCM_RTS;
  if (::ioctl(fd_, TIOCMBIS, &dtr) != 0 && !notSupported(errno)) return failureNow(path, systemRoot);
  if (::ioctl(fd_, TIOCMBIC, &rts) != 0 && !notSupported(errno)) return failureNow(path, systemRoot);

  // Only now that the settings are in effect is anything discarded.
  if (::tcflush(fd_, TCIOFLUSH) != 0) return failureNow(path, systemRoot);
  return std::nullopt;
}

TermiosDevice::~TermiosDevice() {
  waits_.reset();
  // Still held exclusively: no other opener sees the settings in between.
  restoreSettings();
  if (locked_) {
    (void)::ioctl(fd_, TIOCNXCL);
    (void)::flock(fd_, LOCK_UN);
  }
  ::close(fd_);
}

DeviceWoken TermiosDevice::wait(bool input, bool output, int timeoutMillis) {
  // With neither direction asked for this is 0, which selects the set that wakes for a hang-up, an
  // error or a stop.
  const short events = static_cast<short>((input ? POLLIN : 0) | (output ? POLLOUT : 0));
  const DeviceWait::Woken woken = waits_->wait(events, timeoutMillis);
  DeviceWoken result;
  result.readable = (woken.device & POLLIN) != 0;
  result.writable = (woken.device & POLLOUT) != 0;
  result.hungUp = (woken.device & (POLLHUP | POLLERR)) != 0;
  result.stop = woken.stop;
  return result;
}

void TermiosDevice::pause(int millis) { pauseUnlessReadable(stops_.wakeFd(), millis); }

// `capacity` must be above 0, since a read of no bytes returns 0 as well and would count as a
// hang-up.
ReadResult TermiosDevice::read(char* buffer, std::size_t capacity) {
  const ssize_t n = ::read(fd_, buffer, capacity);
  // With VMIN 1 and O_NONBLOCK an empty port gives EAGAIN: 0 is a hang-up.
  if (n == 0) return {0, IoStatus::Gone};
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return {0, IoStatus::WouldBlock, true};
    return {0, IoStatus::Gone};
  }
  const auto taken = static_cast<std::size_t>(n);
  // The marks take more bytes than the characters they stand for, so the
  // characters fit where the bytes were.
  const DecodedInput input = decoder_.decode(std::string_view(buffer, taken));
  std::copy(input.chars.begin(), input.chars.end(), buffer);
  // The third value compares raw bytes, not decoded characters: 300 of 512 means the driver had no
  // more to give, 512 of 512 that more may wait. The character count can be 0 with Done when the
  // read ended inside a mark.
  return {input.chars.size(), IoStatus::Done, taken < capacity, input.lineError};
}

IoResult TermiosDevice::write(const char* bytes, std::size_t count) {
  // May take fewer than `count` bytes; the caller sends the rest from the returned count on.
  const ssize_t n = ::write(fd_, bytes, count);
  if (n > 0) return {static_cast<std::size_t>(n), IoStatus::Done};
  if (n == 0 || errno == EAGAIN || errno == EINTR) return {0, IoStatus::WouldBlock};
  return {0, IoStatus::Gone};
}

std::optional<int> TermiosDevice::inputQueued() {
  int queued = 0;
  // Counts what the driver holds, marks included, so it can exceed the characters that read
  // returns.
  if (::ioctl(fd_, TIOCINQ, &queued) != 0) return std::nullopt;
  return queued;
}

std::optional<int> TermiosDevice::outputQueued() {
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return std::nullopt;
  return queued;
}

std::optional<LineErrorCounts> TermiosDevice::errorCounts() {
  if (!countsSupported_) return std::nullopt;
  serial_icounter_struct counters {};
  if (::ioctl(fd_, TIOCGICOUNT, &counters) != 0) {
    // Other errors also give nullopt, but the driver is asked again next time.
    if (notSupported(errno)) countsSupported_ = false;
    return std::nullopt;
  }
  return LineErrorCounts{counters.frame, counters.overrun, counters.parity, counters.brk,
                         counters.buf_overrun};
}

bool TermiosDevice::drain() {
  // A signal restarts the wait, which has no time limit of its own.
  while (::tcdrain(fd_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void TermiosDevice::discardOutput() { (void)::tcflush(fd_, TCOFLUSH); }

void TermiosDevice::lowerLatency() {
  serial_struct serial {};
  if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return;
  const bool before = (serial.flags & ASYNC_LOW_LATENCY) != 0;
  // Nothing to change, so nothing to restore. A second call also ends here and keeps the first
  // one's record.
  if (before) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  if (::ioctl(fd_, TIOCSSERIAL, &serial) != 0) return;
  lowLatencyBefore_ = before;
}

void TermiosDevice::restoreLatency() {
  if (!lowLatencyBefore_) return;
  serial_struct serial {};
  // Reads the flags afresh, so that other changes made since lowerLatency survive.
  if (::ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
    serial.flags = *lowLatencyBefore_ ? (serial.flags | ASYNC_LOW_LATENCY)
                                      : (serial.flags & ~ASYNC_LOW_LATENCY);
    (void)::ioctl(fd_, TIOCSSERIAL, &serial);
  }
  // Forgotten even when the calls failed: restoring is tried once.
  lowLatencyBefore_.reset();
}

void TermiosDevice::dropModemLines() {
  const int dtr = TIOCM_DTR;
  const int rts = TIOCM_RTS;
  (void)::ioctl(fd_, TIOCMBIC, &dtr);
  (void)::ioctl(fd_, TIOCMBIC, &rts);
}

void TermiosDevice::restoreSettings() {
  if (!saved_) return;
  (void)::tcsetattr(fd_, TCSANOW, &*saved_);
  saved_.reset();
  dropModemLines();
}

}  // namespace velna
