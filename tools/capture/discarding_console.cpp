#include "capture/discarding_console.h"

#include "link/wire.h"

namespace velna::tools {

namespace {
// Item marks come one per item: only the tail of a line is kept.
constexpr std::size_t kKeptLineLength = 256;
}  // namespace

void DiscardingConsole::write(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!current_.empty()) last_ = std::move(current_);
      current_.clear();
    } else {
      if (current_.size() == 2 * kKeptLineLength) current_.erase(0, kKeptLineLength);
      current_.push_back(c);
    }
  }
}

void DiscardingConsole::writeLine(std::string_view text) {
  write(text);
  write("\n");
}

std::string DiscardingConsole::lastLine() const {
  const std::string& line = current_.empty() ? last_ : current_;
  // A report written at the cursor follows the item marks on their line.
  const std::size_t start = line.find_first_not_of(wire::kAcknowledge);
  return start == std::string::npos ? line : line.substr(start);
}

}  // namespace velna::tools
