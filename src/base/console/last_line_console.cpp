#include "base/console/last_line_console.h"

#include <utility>

namespace velna {

void LastLineConsole::write(std::string_view text) {
  // Marks at the start of a line are dropped; a write of marks alone, one
  // per item, keeps nothing.
  std::size_t marks = 0;
  while (marks < text.size() && current_.empty() &&
         isMark_[static_cast<unsigned char>(text[marks])]) {
    ++marks;
  }
  if (marks < text.size()) keep(text.substr(marks));
}

void LastLineConsole::keep(std::string_view text) {
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!current_.empty()) last_ = std::move(current_);
      current_.clear();
    } else if (!current_.empty() || !isMark_[static_cast<unsigned char>(c)]) {
      if (current_.size() == 2 * kKeptLineLength) current_.erase(0, kKeptLineLength);
      current_.push_back(c);
    }
  }
}

void LastLineConsole::writeLine(std::string_view text) {
  write(text);
  write("\n");
}

std::string LastLineConsole::lastLine() const { return current_.empty() ? last_ : current_; }

}  // namespace velna
