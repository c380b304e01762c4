#include "base/console/console_terminal_posix.h"

#include <termios.h>

#include <array>

#include "base/console/console_io_posix.h"

namespace velna {

namespace {

// How long the rest of an escape sequence may take to arrive: a terminal
// sends a key's sequence at once, so a lone ESC after this is the Esc key.
constexpr int kEscapeWaitMs = 50;

void append(std::vector<TypedKey>& keys, std::vector<TypedKey> more) {
  keys.insert(keys.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

PosixTerminal::PosixTerminal(int inFd, int outFd, const StopRequests& stops, InputEncoding encoding)
    : inFd_(inFd), outFd_(outFd), stops_(stops), mode_(inFd, outFd), decoder_(encoding) {}

void PosixTerminal::show(std::string_view bytes) { console_io::writeAll(outFd_, bytes); }

TerminalDevice::Input PosixTerminal::takeKeys(bool blocking, std::vector<TypedKey>& keys) {
  for (;;) {
    // Not blocking, a cut-off sequence had its chance since the last read.
    const int timeout = !blocking ? 0 : (decoder_.pending() ? kEscapeWaitMs : -1);
    const console_io::Readiness ready =
        console_io::awaitInput(inFd_, blocking ? stops_.wakeFd() : -1, timeout);
    if (ready == console_io::Readiness::Stop) return Input::Stop;
    if (ready == console_io::Readiness::Interrupted) {
      if (blocking) continue;
      return Input::Keys;
    }
    if (ready == console_io::Readiness::TimedOut) {
      append(keys, decoder_.flush());
      return Input::Keys;
    }
    std::array<char, 256> buffer;
    const console_io::ReadResult read = console_io::readSome(inFd_, buffer.data(), buffer.size());
    if (read.ended) return Input::Ended;
    append(keys, decoder_.feed(std::string_view(buffer.data(), read.count)));
    if (!decoder_.pending() || !blocking) return Input::Keys;
  }
}

void PosixTerminal::discardTyped() {
  ::tcflush(inFd_, TCIFLUSH);
  decoder_.reset();
}

}  // namespace velna
