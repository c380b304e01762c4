/*
 * Splits the written text at CR or LF, even across calls, and keeps just the unfinished line and
 * the last finished one that held more than marks.
 */
#include "app/command_console.h"

namespace velna {

namespace {

std::string withoutMarks(const std::string& line) {
  const std::size_t start = line.find_first_not_of("#W");
  return start == std::string::npos ? std::string() : line.substr(start);
}

}  // namespace

void CommandConsole::write(std::string_view text) {
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      // The LF of a CR LF pair ends an empty line, which leaves last_ as it was.
      if (!withoutMarks(current_).empty()) last_ = current_;
      current_.clear();
    } else {
      current_.push_back(c);
    }
  }
}

void CommandConsole::writeLine(std::string_view text) {
  write(text);
  write("\n");
}

std::string CommandConsole::lastLine() const {
  const std::string current = withoutMarks(current_);
  return current.empty() ? withoutMarks(last_) : current;
}

}  // namespace velna
