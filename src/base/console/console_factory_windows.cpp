/*
 * Picks the console implementation from the process's standard handles: a terminal-backed one or a
 * stream-backed one. Either gets the same two handles, a stop event obtained from `stops`, and the
 * UTF-8 codec.
 */
#include "base/console/console_factory.h"

#include <windows.h>

#include "base/console/console_handles_windows.h"
#include "base/console/console_stream.h"
#include "base/console/console_stream_windows.h"
#include "base/console/console_terminal.h"
#include "base/console/console_terminal_windows.h"
#include "base/lifetime/stop_event_windows.h"
#include "base/text/text_codec.h"

namespace velna {

std::unique_ptr<Console> makeConsole(const StopRequests& stops) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // Both devices take and give UTF-8: the console as UTF-16 at its edge.
  TextCodec codec = TextCodec::utf8();
  // Both ends must be consoles. With typed input but output redirected to a file, or the reverse,
  // the stream version serves both directions.
  if (handleKindOf(input) == HandleKind::Console && handleKindOf(output) == HandleKind::Console) {
    auto terminal = std::make_unique<WindowsConsoleTerminal>(input, output, stopEvent(stops));
    return std::make_unique<TerminalConsole>(std::move(terminal), std::move(codec));
  }
  auto ends = std::make_unique<WindowsStreamEnds>(input, output, stopEvent(stops));
  return std::make_unique<StreamConsole>(std::move(ends), std::move(codec));
}

}  // namespace velna
