// The real lines: a pseudo-terminal pair whose slave side the PC opens, or
// a serial device (--link). The one place that touches termios and errno.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "line.h"
#include "signals.h"

namespace velna::organizer {

class FdLine : public Line {
 public:
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }
  [[nodiscard]] ReadResult read(std::optional<Clock::time_point> deadline,
                                std::size_t limit) override;
  [[nodiscard]] bool write(std::string_view bytes) override;
  void hangUp() override;
  [[nodiscard]] bool hungUp() const { return fd_ < 0; }

 protected:
  FdLine(int fd, bool packetMode, SignalWatch& signals);
  // Waits up to `milliseconds` for the signals alone.
  void nap(int milliseconds);
  // Reads one chunk without waiting: data goes to `early_`, a flush status
  // sets `flushed`. False when the other side is closed.
  bool readEarly(bool& flushed);

  int fd_;
  const bool packetMode_;
  SignalWatch& signals_;
  std::string early_;  // data read while a session was being set up
  bool reopened_ = false;  // the PC opened the port again during a session
};

// A pseudo-terminal pair. The PC opens `path()`.
class PtyLine final : public FdLine {
 public:
  // nullopt (with `problem` set) when no pseudo-terminal can be had.
  static std::unique_ptr<PtyLine> create(SignalWatch& signals, std::string& problem);
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool showsClose() const override { return true; }
  // Waits until the PC has opened the port, set its line and emptied its
  // buffers, and tells the session by the stop bits it set; nullopt when a
  // stop was asked for first or the line has been hung up.
  [[nodiscard]] std::optional<SessionKind> awaitSession();

 private:
  PtyLine(int fd, std::string path, SignalWatch& signals);
  [[nodiscard]] bool slaveOpen();
  // How far the PC has set the line up: not open (closed again), open, and
  // once it is raw the session its stop bits ask for.
  struct Setup {
    bool open = false;
    std::optional<SessionKind> session;
  };
  [[nodiscard]] Setup setup();
  [[nodiscard]] std::optional<SessionKind> kindSet();
  const std::string path_;
};

// A serial device, configured for the given session at `baud`.
class DeviceLine final : public FdLine {
 public:
  static std::unique_ptr<DeviceLine> open(const std::string& path, SessionKind kind, int baud,
                                          SignalWatch& signals, std::string& problem);
  [[nodiscard]] bool showsClose() const override { return false; }

 private:
  DeviceLine(int fd, SignalWatch& signals) : FdLine(fd, false, signals) {}
};

}  // namespace velna::organizer
