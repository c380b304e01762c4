/*
 * Splits screen bytes into runs of text and the cursor or clearing commands between them.
 * screenCommands looks for one ESC after another, adds the text before it, and passes the
 * parameters and final byte that follow ESC [ to command, which accepts or refuses them. A refused
 * sequence leaves no trace, and the text on its two sides joins into one piece.
 */
#include "base/console/console_screen_commands.h"

#include <algorithm>
#include <optional>

#include "base/console/console_chars.h"

namespace velna {

namespace {

using console_chars::kEsc;

// Counts beyond this are as far as any screen goes.
constexpr int kLargestCount = 10000;

bool isParameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool isFinal(char c) { return c >= 0x40 && c <= 0x7E; }

// Empty parameters give 0; a character other than a digit, such as the semicolon in 1;2, gives
// nullopt and so refuses the whole sequence.
std::optional<int> number(std::string_view parameters) {
  int value = 0;
  for (const char c : parameters) {
    if (c < '0' || c > '9') return std::nullopt;
    // Clamping at each digit keeps the int from overflowing however many digits come: 12345 passes
    // 1234 and ends as 10000.
    value = std::min(value * 10 + (c - '0'), kLargestCount);
  }
  return value;
}

// The command of ESC [ `parameters` `final`, if it is one of ours.
std::optional<ScreenCommand> command(std::string_view parameters, char final) {
  using Kind = ScreenCommand::Kind;
  const std::optional<int> n = number(parameters);
  if (!n) return std::nullopt;
  switch (final) {
    case 'H':
      if (!parameters.empty()) return std::nullopt;
      return ScreenCommand{Kind::Home, {}, 0};
    case 'J':
      if (*n != 2) return std::nullopt;
      return ScreenCommand{Kind::Clear, {}, 0};
    case 'A': return ScreenCommand{Kind::Up, {}, std::max(*n, 1)};
    case 'C': return ScreenCommand{Kind::Right, {}, std::max(*n, 1)};
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<ScreenCommand> screenCommands(std::string_view bytes) {
  std::vector<ScreenCommand> commands;
  const auto addText = [&commands](std::string_view text) {
    if (text.empty()) return;
    if (!commands.empty() && commands.back().kind == ScreenCommand::Kind::Text) {
      commands.back().text += text;
    } else {
      commands.push_back({ScreenCommand::Kind::Text, std::string(text), 0});
    }
  };
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t escape = bytes.find(kEsc, pos);
    addText(bytes.substr(pos, escape == std::string_view::npos ? std::string_view::npos : escape - pos));
    if (escape == std::string_view::npos) break;
    if (escape + 1 >= bytes.size() || bytes[escape + 1] != '[') {
      // An ESC that starts no control sequence goes with the next byte.
      pos = std::min(escape + 2, bytes.size());
      continue;
    }
    std::size_t end = escape + 2;
    while (end < bytes.size() && isParameter(bytes[end])) ++end;
    if (end == bytes.size()) break;
    // A byte that is neither parameter nor final stays unread: in ESC [ 3 ESC [ H the second ESC
    // still starts its own sequence and gives Home.
    if (isFinal(bytes[end])) {
      const std::string_view parameters = bytes.substr(escape + 2, end - escape - 2);
      if (const std::optional<ScreenCommand> found = command(parameters, bytes[end])) commands.push_back(*found);
      ++end;
    }
    pos = end;
  }
  return commands;
}

}  // namespace velna
