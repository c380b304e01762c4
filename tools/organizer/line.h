// The organizer's end of the serial line, as the sessions see it: bytes to
// and from the PC, the time, and the way the PC opened the port.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velna::organizer {

using Clock = std::chrono::steady_clock;

// How the PC configured the line when it opened the port: two stop bits
// for a backup, one for a restore.
enum class SessionKind { Backup, Restore };

struct ReadResult {
  enum class Status {
    Data,     // `bytes` holds at least one byte
    Timeout,  // the deadline passed with nothing received
    Closed,   // the PC closed the port (or the line went away)
    Stopped,  // the organizer was asked to stop
  };
  Status status = Status::Timeout;
  std::string bytes;
};

// Abstract so the sessions can run against a scripted PC in tests; the real
// implementations are PtyLine and DeviceLine (pty_line.h).
class Line {
 public:
  virtual ~Line() = default;
  [[nodiscard]] virtual Clock::time_point now() const = 0;
  // Waits until at least one byte has arrived (at most `limit` are taken),
  // the deadline has passed, the PC closes the port or a stop is requested.
  // Without a deadline it waits for ever.
  [[nodiscard]] virtual ReadResult read(std::optional<Clock::time_point> deadline,
                                        std::size_t limit) = 0;
  // Sends the bytes; false when the line has gone away.
  [[nodiscard]] virtual bool write(std::string_view bytes) = 0;
  // Drops the line in the middle of a session (a pseudo-terminal closes its
  // master side, a device drops DTR and closes).
  virtual void hangUp() = 0;
  // True when the line shows the PC closing its port (a pseudo-terminal).
  // On a serial device it does not, so a session there ends when its
  // conversation is over.
  [[nodiscard]] virtual bool showsClose() const = 0;
};

}  // namespace velna::organizer
