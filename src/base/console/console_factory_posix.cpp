/*
 * Builds the console in two layers: a POSIX end that holds the descriptors and stop requests, and
 * a console that owns this end and the codec.
 */
#include "base/console/console_factory.h"

#include <unistd.h>

#include <clocale>

#include "base/console/console_stream.h"
#include "base/console/console_stream_posix.h"
#include "base/console/console_terminal.h"
#include "base/console/console_terminal_posix.h"
#include "base/text/text_codec.h"

namespace velna {

std::unique_ptr<Console> makeConsole(const StopRequests& stops) {
  std::setlocale(LC_CTYPE, "");
  TextCodec codec = TextCodec::forLocale();
  if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1) {
    // inputEncodingOf must read the codec here, before the next statement moves it away.
    auto terminal = std::make_unique<PosixTerminal>(STDIN_FILENO, STDOUT_FILENO, stops, inputEncodingOf(codec));
    return std::make_unique<TerminalConsole>(std::move(terminal), std::move(codec));
  }
  auto ends = std::make_unique<PosixStreamEnds>(STDIN_FILENO, STDOUT_FILENO, stops);
  return std::make_unique<StreamConsole>(std::move(ends), std::move(codec));
}

}  // namespace velna
