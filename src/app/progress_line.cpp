/*
 * Keeps one status line up to date in place, passing each redraw as a string to the sink. update
 * draws the counts at most once per kInterval, show puts up a given text at once, and finish
 * erases whatever was drawn; drawnAt_ ties the three together.
 */
#include "app/progress_line.h"

#include <utility>

#include "base/text/messages.h"

namespace velna {

namespace {

// Carriage return to the start of the line; the rest of it is erased after
// the text (ANSI EL).
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

std::string counted(std::string_view form, std::uint64_t count) {
  return fill(form, {std::to_string(count)});
}

// Minutes are not split into hours: 65 gives "1:05" and 3600 gives "60:00".
std::string minutesAndSeconds(long seconds) {
  const long s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

}  // namespace

// With 500 of 2000 characters after 10 seconds, the rate is 50, the share 25% and the time left
// 1500 / 50 = 30 seconds, "0:30". Without elapsed time the rate is 0 and the time left is omitted.
std::string progressText(const TransferCounts& counts, std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(counts.characters) / seconds : 0;
  const auto items = static_cast<unsigned long>(counts.items);
  const auto characters = static_cast<unsigned long>(counts.characters);
  std::string text = fill(trLocal("%1, %2, %3 characters/s"),
                          {counted(trnLocal("%1 item", "%1 items", items), items),
                           counted(trnLocal("%1 character", "%1 characters", characters), characters),
                           std::to_string(static_cast<long>(rate))});
  if (counts.total && *counts.total > 0) {
    // Capped so that the share stays within 100% and the unsigned subtraction below cannot wrap.
    const std::uint64_t done = std::min(counts.characters, *counts.total);
    text += fill(trLocal(", %1% sent"), {std::to_string(done * 100 / *counts.total)});
    if (rate > 0) {
      const auto left = static_cast<long>(static_cast<double>(*counts.total - done) / rate + 0.5);
      text += fill(trLocal(", %1 left"), {minutesAndSeconds(left)});
    }
  }
  return text;
}

ProgressLine::ProgressLine(Sink sink, Clock clock) : sink_(std::move(sink)), clock_(std::move(clock)) {}

void ProgressLine::update(const TransferCounts& counts) {
  const auto now = clock_();
  // Set before the interval check, so that the rate counts from the first characters even if this
  // call draws nothing.
  if (!start_ && counts.characters > 0) start_ = now;
  if (drawnAt_ && now - *drawnAt_ < kInterval) return;
  drawnAt_ = now;
  const std::chrono::steady_clock::duration elapsed = start_ ? now - *start_ : std::chrono::steady_clock::duration{};
  sink_(std::string(kLineStart) + progressText(counts, elapsed) + std::string(kEraseToEnd));
}

// Recording the time holds back the next update for kInterval, so the text stays readable that
// long, and lets finish erase it.
void ProgressLine::show(std::string_view text) {
  drawnAt_ = clock_();
  sink_(std::string(kLineStart) + std::string(text) + std::string(kEraseToEnd));
}

void ProgressLine::finish() {
  if (!drawnAt_) return;
  sink_(std::string(kLineStart) + std::string(kEraseToEnd));
  // A second finish then does nothing, and a later update draws without waiting.
  drawnAt_.reset();
}

}  // namespace velna
