/*
 * Picks the console for the program's standard streams: the terminal one needs both input and
 * output to be terminals, so redirecting either gives the stream one.
 */
#include "app/console_factory.h"

#include <unistd.h>

#include <clocale>

#include "app/console_stream.h"
#include "app/console_terminal.h"
#include "app/text_codec.h"

namespace velna {

std::unique_ptr<Console> makeConsole(const StopRequests& stops) {
  // Takes the character encoding from the environment before the codec is made.
  std::setlocale(LC_CTYPE, "");
  TextCodec codec = TextCodec::forLocale();
  if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1) {
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO, stops, std::move(codec));
  }
  return std::make_unique<StreamConsole>(STDIN_FILENO, STDOUT_FILENO, stops, std::move(codec));
}

}  // namespace velna
