#include "base/console/console_terminal.h"

#include <termios.h>

#include <array>
#include <cstdlib>
#include <string>

#include "base/console/console_io.h"
#include "base/lifetime/program_end.h"

namespace velna {

namespace {

// How long the rest of an escape sequence may take to arrive: a terminal
// sends a key's sequence at once, so a lone ESC after this is the Esc key.
constexpr int kEscapeWaitMs = 50;
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kBell = "\a";
constexpr char kEnter = '\r';
constexpr char kBackspace = '\b';
constexpr char kTab = '\t';

// Moves the cursor `columns` to the right (none for 0).
std::string right(int columns) {
  return columns > 0 ? "\x1b[" + std::to_string(columns) + "C" : std::string();
}

bool isIgnoredInLine(const std::string& key) {
  if (key[0] == '\0') return true;  // a special key
  return key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x20 && key[0] != kTab;
}

}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd, const StopRequests& stops, TextCodec codec)
    : inFd_(inFd),
      outFd_(outFd),
      stops_(stops),
      mode_(inFd, outFd),
      renderer_(codec, mode_.columns()),
      decoder_(inputEncodingOf(codec)) {}

ProgramEnd& TerminalConsole::end() const {
  // REQUIRES attach: without it a stop or a lost terminal has nowhere to go.
  if (end_ == nullptr) std::abort();
  return *end_;
}

void TerminalConsole::emit(std::string_view bytes) const { console_io::writeAll(outFd_, bytes); }

void TerminalConsole::followWidth() {
  if (mode_.takeResize()) renderer_.layout().setWidth(mode_.columns());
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
  if (stops_.pending() != StopRequest::None) end().honourStop();
  end().endProgram();
}

void TerminalConsole::takeInput(bool blocking) {
  for (;;) {
    // Not blocking, a cut-off sequence had its chance since the last read.
    const int timeout = !blocking ? 0 : (decoder_.pending() ? kEscapeWaitMs : -1);
    const console_io::Readiness ready =
        console_io::awaitInput(inFd_, blocking ? stops_.wakeFd() : -1, timeout);
    if (ready == console_io::Readiness::Stop) end().honourStop();
    if (ready == console_io::Readiness::Interrupted) {
      if (blocking) continue;
      return;
    }
    if (ready == console_io::Readiness::TimedOut) {
      queue(decoder_.flush());
      return;
    }
    std::array<char, 256> buffer;
    const console_io::ReadResult read = console_io::readSome(inFd_, buffer.data(), buffer.size());
    if (read.ended) inputGone();
    queue(decoder_.feed(std::string_view(buffer.data(), read.count)));
    if (!decoder_.pending() || !blocking) return;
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

std::string TerminalConsole::waitKey() {
  while (keys_.empty()) takeInput(true);
  return nextKey();
}

void TerminalConsole::discardKeys() {
  ::tcflush(inFd_, TCIFLUSH);
  decoder_.reset();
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
        line.resize(line.size() - echoed.back().bytes);
        erase(echoed);
      }
      continue;
    }
    if (isIgnoredInLine(key)) continue;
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
    bytes += "\x1b[A" + right(last.columnBefore);
    column = last.columnBefore;
  }
  emit(bytes);
  renderer_.layout().setColumn(column);
}

}  // namespace velna
