/*
 * Turns typed keys into queued strings and edited lines, and program text into bytes for the
 * terminal device. Input passes from the device through takeInput and queue into keys_, from which
 * pollKey, waitKey and readLine take the oldest first. Output passes through the renderer, whose
 * layout tracks the cursor column; echo and erase work only while that column matches the screen.
 * attach must come before a stop or a lost terminal is met, since end aborts without it.
 */
#include "base/console/console_terminal.h"

#include <cstdlib>
#include <string>

#include "base/lifetime/program_end.h"

namespace velna {

namespace {

constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kBell = "\a";
constexpr char kEnter = '\r';
constexpr char kBackspace = '\b';
constexpr char kTab = '\t';

// Moves the cursor `columns` to the right (none for 0).
std::string right(int columns) {
  // Terminals take a count of 0 in this sequence as 1, so no move has to send nothing.
  return columns > 0 ? "\x1b[" + std::to_string(columns) + "C" : std::string();
}

bool isIgnoredInLine(const std::string& key) {
  if (key[0] == '\0') return true;  // a special key
  return key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x20 && key[0] != kTab;
}

}  // namespace

// device_ is declared before renderer_, so it is already set when its width is asked for; the
// parameter has been moved from by then.
TerminalConsole::TerminalConsole(std::unique_ptr<TerminalDevice> device, TextCodec codec)
    : device_(std::move(device)), renderer_(std::move(codec), device_->columns()) {}

ProgramEnd& TerminalConsole::end() const {
  // REQUIRES attach: without it a stop or a lost terminal has nowhere to go.
  if (end_ == nullptr) std::abort();
  return *end_;
}

void TerminalConsole::emit(std::string_view bytes) const { device_->show(bytes); }

void TerminalConsole::followWidth() {
  if (device_->takeResize()) renderer_.layout().setWidth(device_->columns());
}

void TerminalConsole::clearScreen() {
  emit(kClear);
  renderer_.layout().setColumn(0);
}

void TerminalConsole::write(std::string_view text) {
  followWidth();
  emit(renderer_.render(text));
}

void TerminalConsole::writeLine(std::string_view text) {
  followWidth();
  std::string bytes = renderer_.render(text);
  bytes += renderer_.lineEnd();
  emit(bytes);
}

void TerminalConsole::beep() { emit(kBell); }

void TerminalConsole::inputGone() {
  // The terminal hung up; a hang-up signal usually says so as well.
  end().checkPoint();
  end().endProgram();
}

void TerminalConsole::takeInput(bool blocking) {
  std::vector<TypedKey> keys;
  switch (device_->takeKeys(blocking, keys)) {
    case TerminalDevice::Input::Stop: end().honourStop();
    case TerminalDevice::Input::Ended: inputGone();
    case TerminalDevice::Input::Keys: queue(keys); return;
  }
}

void TerminalConsole::queue(const std::vector<TypedKey>& keys) {
  for (const TypedKey& key : keys) {
    std::optional<std::string> bytes = key.bytes;
    if (key.kind == TypedKey::Kind::Character) bytes = renderer_.codec().toShiftJis(key.bytes);
    if (!bytes || keys_.size() >= kMostWaitingKeys) {
      beep();
      continue;
    }
    keys_.push_back(std::move(*bytes));
  }
}

std::string TerminalConsole::nextKey() {
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::string TerminalConsole::pollKey() {
  if (keys_.empty()) takeInput(false);
  if (keys_.empty()) return "";
  return nextKey();
}

// Loops because a blocking read can still leave the queue empty, as when the one character typed
// was refused.
std::string TerminalConsole::waitKey() {
  while (keys_.empty()) takeInput(true);
  return nextKey();
}

void TerminalConsole::discardKeys() {
  device_->discardTyped();
  keys_.clear();
}

std::string TerminalConsole::readLine() {
  std::string line;
  std::vector<Echoed> echoed;
  for (;;) {
    while (keys_.empty()) takeInput(true);
    const std::string key = nextKey();
    if (key[0] == kEnter) break;
    if (key[0] == kBackspace) {
      if (!echoed.empty()) {
        // echoed holds one entry per character of the line, so its last byte count takes off a
        // two-byte character whole.
        line.resize(line.size() - echoed.back().bytes);
        erase(echoed);
      }
      continue;
    }
    if (isIgnoredInLine(key)) continue;
    // With 254 bytes held, a two-byte character would make 256 and is refused, while a one-byte
    // character still fits.
    if (line.size() + key.size() > kLongestLine) {
      beep();
      continue;
    }
    line += key;
    echo(key, echoed);
  }
  emit(renderer_.lineEnd());
  return line;
}

void TerminalConsole::echo(const std::string& character, std::vector<Echoed>& echoed) {
  followWidth();
  const int columnBefore = renderer_.layout().column();
  emit(renderer_.render(character));
  const int columns = renderer_.layout().unitColumns(character);
  const int startColumn = renderer_.layout().column() - columns;
  // A two-column character typed at column 79 of 80 and put on the next line gives startColumn 0
  // and columnBefore 79, so it counts as wrapped. One typed at column 0 had no line end before it
  // and does not.
  echoed.push_back({character.size(), startColumn, columns, startColumn == 0 && columnBefore > 0,
                    columnBefore});
}

void TerminalConsole::erase(std::vector<Echoed>& echoed) {
  const Echoed last = echoed.back();
  echoed.pop_back();
  const std::string blanks(static_cast<std::size_t>(last.columns), ' ');
  std::string bytes;
  if (last.startColumn + last.columns >= renderer_.layout().width()) {
    // The character filled the line: the cursor waits at the edge, where a
    // backspace moves differently from one terminal to the next.
    const std::string back = "\r" + right(last.startColumn);
    bytes = back + blanks + back;
  } else {
    const std::string back(static_cast<std::size_t>(last.columns), '\b');
    bytes = back + blanks + back;
  }
  int column = last.startColumn;
  if (last.wrapped) {
    // The blanking left the cursor at column 0 of the lower line, so going up and 79 to the right
    // returns to where the wrapped character was typed.
    bytes += "\x1b[A" + right(last.columnBefore);
    column = last.columnBefore;
  }
  emit(bytes);
  renderer_.layout().setColumn(column);
}

}  // namespace velna
