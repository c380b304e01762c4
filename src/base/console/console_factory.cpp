/*
 * Sets the character locale, takes the codec from it, and picks the terminal or stream console.
 */
#include "base/console/console_factory.h"

#include <unistd.h>

#include <clocale>

#include "base/console/console_stream.h"
#include "base/console/console_terminal.h"
#include "base/text/text_codec.h"

namespace velna {

std::unique_ptr<Console> makeConsole(const StopRequests& stops) {
  // Must come before forLocale, so that the codec follows the environment's locale.
  std::setlocale(LC_CTYPE, "");
  TextCodec codec = TextCodec::forLocale();
  if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1) {
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO, stops, std::move(codec));
  }
  return std::make_unique<StreamConsole>(STDIN_FILENO, STDOUT_FILENO, stops, std::move(codec));
}

}  // namespace velna
