/*
 * Carries sessions over a file descriptor, either the master side of a pseudo-terminal or a serial
 * device. Reads and writes poll the signal descriptor beside the line, so a stop request wakes
 * them from a wait. On a pseudo-terminal, awaitSession() comes before the reads: it follows the
 * terminal settings and status bytes until the PC is ready, and keeps data that arrives meanwhile
 * in early_, which read() hands out first. A reopening noticed by read() goes the other way,
 * through reopened_, to the following awaitSession(). An fd_ of -1 marks a line that was hung up.
 */
#include "pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "base/files/os_reasons.h"

namespace velna::organizer {

namespace {

constexpr std::size_t kChunk = 4096;
constexpr int kOpenPollMs = 5;
constexpr int kFlushWaitMs = 300;

// The time left until the deadline for ppoll; null waits for ever.
const timespec* timeUntil(std::optional<Clock::time_point> deadline, timespec& left) {
  if (!deadline) return nullptr;
  // A deadline already past becomes zero, since ppoll rejects a negative time. The split keeps
  // tv_nsec below one second: 1,250,000,000 ns left gives 1 s and 250,000,000 ns.
  const auto nanoseconds =
      std::max<long long>(0, std::chrono::nanoseconds(*deadline - Clock::now()).count());
  left.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  left.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  return &left;
}

// The session a PC's settings ask for: two stop bits for a backup.
SessionKind kindOf(const termios& settings) {
  return (settings.c_cflag & CSTOPB) != 0 ? SessionKind::Backup : SessionKind::Restore;
}

// Termios speeds are constants, not plain rates. A rate outside this list gives nullopt, which
// DeviceLine::open reports before it touches the device.
std::optional<speed_t> speedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return std::nullopt;
  }
}

}  // namespace

FdLine::FdLine(int fd, bool packetMode, SignalWatch& signals)
    : fd_(fd), packetMode_(packetMode), signals_(signals) {}

FdLine::~FdLine() {
  if (fd_ >= 0) ::close(fd_);
}

void FdLine::nap(int milliseconds) {
  pollfd watch{signals_.fd(), POLLIN, 0};
  if (::poll(&watch, 1, milliseconds) > 0) signals_.drain();
}

// Waiting data wins over a stop and over an expired deadline, because both are checked only after
// the descriptor has been tried. A limit of 0 leaves the line out of the poll: the call is then a
// pure wait that still answers to signals, and data or a close by the PC shows only in a later
// call with a higher limit.
ReadResult FdLine::read(std::optional<Clock::time_point> deadline, std::size_t limit) {
  if (limit > 0 && !early_.empty()) {
    const std::size_t take = std::min(limit, early_.size());
    ReadResult result{ReadResult::Status::Data, early_.substr(0, take)};
    early_.erase(0, take);
    return result;
  }
  std::array<char, kChunk + 1> buffer{};
  while (true) {
    if (fd_ < 0) return {ReadResult::Status::Closed, {}};
    std::array<pollfd, 2> watch{{{signals_.fd(), POLLIN, 0}, {fd_, POLLIN, 0}}};
    const nfds_t count = limit > 0 ? 2 : 1;
    timespec left{};
    // After a stop the poll looks without waiting, so bytes already there are still delivered
    // before Stopped is returned.
    const timespec* timeout =
        signals_.stopRequested() ? timeUntil(Clock::now(), left) : timeUntil(deadline, left);
    const int ready = ::ppoll(watch.data(), count, timeout, nullptr);
    if (ready < 0 && errno != EINTR) return {ReadResult::Status::Closed, {}};
    if (watch[0].revents != 0) signals_.drain();
    if (count == 2 && watch[1].revents != 0) {
      // Packet mode puts a status byte before the data, so one more byte is asked for: a limit of
      // 1 reads 2 bytes and returns 1 character.
      const std::size_t want = std::min(limit, kChunk) + (packetMode_ ? 1 : 0);
      const ssize_t got = ::read(fd_, buffer.data(), want);
      if (got > 0) {
        if (!packetMode_) return {ReadResult::Status::Data, std::string(buffer.data(), static_cast<std::size_t>(got))};
        if (buffer[0] == TIOCPKT_DATA && got > 1) {
          return {ReadResult::Status::Data, std::string(buffer.data() + 1, static_cast<std::size_t>(got - 1))};
        }
        // The PC empties its input only when it opens the port: it closed
        // and opened it again faster than the close could be seen.
        if ((buffer[0] & TIOCPKT_FLUSHREAD) != 0) {
          reopened_ = true;
          return {ReadResult::Status::Closed, {}};
        }
        continue;
      }
      // On Linux a master whose slave side is closed fails to read with EIO, which ends here as
      // Closed. EAGAIN and EINTR go round again.
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) return {ReadResult::Status::Closed, {}};
    }
    if (signals_.stopRequested()) return {ReadResult::Status::Stopped, {}};
    if (deadline && Clock::now() >= *deadline) return {ReadResult::Status::Timeout, {}};
  }
}

// True means the descriptor took all the bytes; false can follow a partial write. A stop is
// checked only when the descriptor takes nothing, so it ends a blocked write but not one that
// makes progress.
bool FdLine::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd_ < 0) return false;
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
      continue;
    }
    if (done < 0 && errno != EAGAIN && errno != EINTR) return false;
    std::array<pollfd, 2> watch{{{signals_.fd(), POLLIN, 0}, {fd_, POLLOUT, 0}}};
    if (::poll(watch.data(), 2, 100) > 0 && watch[0].revents != 0) signals_.drain();
    if (signals_.stopRequested()) return false;
  }
  return true;
}

void FdLine::hangUp() {
  if (fd_ < 0) return;
  if (!packetMode_) {
    int dtr = TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIC, &dtr);
  }
  ::close(fd_);
  // The -1 makes a second hangUp() and the destructor do nothing, and keeps this object off a
  // descriptor number the system may hand out again.
  fd_ = -1;
}

// Takes the first byte as a packet status, so it suits only lines in packet mode. A flush drops
// what was collected before it, and the session begins with the bytes read afterwards.
bool FdLine::readEarly(bool& flushed) {
  std::array<char, kChunk + 1> buffer{};
  const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
  if (got > 0) {
    if (buffer[0] == TIOCPKT_DATA) {
      early_.append(buffer.data() + 1, static_cast<std::size_t>(got - 1));
    } else if ((buffer[0] & TIOCPKT_FLUSHREAD) != 0) {
      flushed = true;
      early_.clear();
    }
    return true;
  }
  return got < 0 && (errno == EAGAIN || errno == EINTR);
}

std::unique_ptr<PtyLine> PtyLine::create(SignalWatch& signals, std::string& problem) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    problem = std::string("no pseudo-terminal: ") + osReason(errno);
    if (master >= 0) ::close(master);
    return nullptr;
  }
  // ptsname returns a buffer that a later call may overwrite, hence the copy.
  const char* name = ::ptsname(master);
  std::string path = name != nullptr ? name : "";
  // Opening and closing the slave once puts the master into the hung-up
  // state that tells when the PC has the port open.
  const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) ::close(slave);
  // Packet mode is what makes the PC's flush visible, as a status byte. Non-blocking mode lets
  // reads and writes come back with EAGAIN and leaves the waiting to poll, where signals are
  // watched too.
  const int on = 1;
  ::ioctl(master, TIOCPKT, &on);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PtyLine>(new PtyLine(master, std::move(path), signals));
}

PtyLine::PtyLine(int fd, std::string path, SignalWatch& signals)
    : FdLine(fd, true, signals), path_(std::move(path)) {}

// poll reports POLLHUP without being asked for it, and the zero timeout makes this a look at the
// present state.
bool PtyLine::slaveOpen() {
  pollfd watch{fd_, POLLIN, 0};
  return ::poll(&watch, 1, 0) >= 0 && (watch.revents & POLLHUP) == 0;
}

PtyLine::Setup PtyLine::setup() {
  if (!slaveOpen()) return {};
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) return {};
  // While ICANON is set the line is not raw yet, and its stop bits are not taken as a choice of
  // session.
  if ((settings.c_lflag & ICANON) != 0) return {true, std::nullopt};
  return {true, kindOf(settings)};
}

std::optional<SessionKind> PtyLine::awaitSession() {
  early_.clear();
  // read() has already consumed the flush status of this opening, so the wait below could miss it
  // and run to its time limit.
  if (std::exchange(reopened_, false)) return kindSet();
  while (fd_ >= 0) {
    while (!slaveOpen()) {
      if (signals_.stopRequested()) return std::nullopt;
      nap(kOpenPollMs);
    }
    bool flushed = false;
    Setup now;
    while ((now = setup()).open && !now.session) {
      if (signals_.stopRequested()) return std::nullopt;
      // Reading here catches a flush that comes before the line turns raw; the wait further down
      // is then skipped.
      readEarly(flushed);
      nap(1);
    }
    if (!now.session) continue;  // closed again before it was set up
    // The kind is the one the PC set: a PC that closes puts its earlier
    // settings back, which tell nothing.
    const SessionKind kind = *now.session;
    const auto configuredAt = Clock::now();
    // The flush may also follow the settings or not come at all, so after 300 ms the session
    // starts without it.
    while (!flushed && Clock::now() - configuredAt < std::chrono::milliseconds(kFlushWaitMs)) {
      if (!readEarly(flushed) || signals_.stopRequested()) break;
      if (!flushed) nap(1);
    }
    // Set up and closed again meanwhile (a PC that gave up at once): no
    // session, and the next opening is awaited afresh.
    if (!setup().session) continue;
    return kind;
  }
  return std::nullopt;
}

std::optional<SessionKind> PtyLine::kindSet() {
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) return std::nullopt;
  return kindOf(settings);
}

std::unique_ptr<DeviceLine> DeviceLine::open(const std::string& path, SessionKind kind, int baud,
                                             SignalWatch& signals, std::string& problem) {
  const auto speed = speedOf(baud);
  if (!speed) {
    problem = "--link needs a standard baud rate";
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier; CLOCAL below makes the line ignore it
  // afterwards.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot open " + path + ": " + osReason(errno);
    return nullptr;
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    problem = path + " is no serial device: " + osReason(errno);
    ::close(fd);
    return nullptr;
  }
  ::cfmakeraw(&settings);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  // CSTOPB is cleared here and set again only for a backup, so a setting left on the device cannot
  // give a restore two stop bits.
  settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | PARENB | CSTOPB | CSIZE);
  settings.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
  if (kind == SessionKind::Backup) settings.c_cflag |= CSTOPB;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, *speed);
  ::cfsetospeed(&settings, *speed);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    problem = "cannot set up " + path + ": " + osReason(errno);
    ::close(fd);
    return nullptr;
  }
  ::tcflush(fd, TCIOFLUSH);
  return std::unique_ptr<DeviceLine>(new DeviceLine(fd, signals));
}

}  // namespace velna::organizer
