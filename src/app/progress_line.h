// The command mode's progress: one line on standard error, redrawn in place
// at most ten times a second while a transfer runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velna {

struct TransferCounts {
  long items = 0;                // acknowledged (backup) or sent (restore)
  std::uint64_t characters = 0;  // received (backup) or sent (restore)
  // A restore: the characters the whole capture will send.
  std::optional<std::uint64_t> total;
};

// "12 items, 3456 characters, 873 characters/s" and for a restore
// ", 45% sent, 0:12 left"; the rates after `elapsed` since the start.
[[nodiscard]] std::string progressText(const TransferCounts& counts,
                                       std::chrono::steady_clock::duration elapsed);

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sink = std::function<void(std::string_view)>;
  static constexpr std::chrono::milliseconds kInterval{100};

  // `sink` takes the terminal output. The rates count from the first
  // character: the wait for the organizer before it is not the line's speed.
  ProgressLine(Sink sink, Clock clock);

  // Redraws the line with `counts` unless it was drawn less than kInterval
  // ago.
  void update(const TransferCounts& counts);
  // Draws `text` as the line, until the next update or finish: what the
  // transfer waits for before its first character.
  void show(std::string_view text);
  // Erases the line, so that what follows starts on a clean line. Does
  // nothing when nothing was drawn.
  void finish();

 private:
  const Sink sink_;
  const Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> start_;
  std::optional<std::chrono::steady_clock::time_point> drawnAt_;
};

}  // namespace velna
