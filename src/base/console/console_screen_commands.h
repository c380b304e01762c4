// The screen bytes of the terminal console (console_terminal_device.h)
// divided into text and the cursor and clearing commands among them, for a
// device that carries the commands out itself (the Windows console does
// them with its console functions). No device here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velna {

struct ScreenCommand {
  enum class Kind {
    Text,   // `text`: characters and BEL, BS, CR, LF, as they are
    Home,   // ESC [ H: to the top-left corner of the window
    Clear,  // ESC [ 2 J: the window blank, the cursor where it was
    Up,     // ESC [ n A: `count` lines up
    Right,  // ESC [ n C: `count` columns right, at most to the last one
  };
  Kind kind;
  std::string text;
  int count = 0;

  friend bool operator==(const ScreenCommand&, const ScreenCommand&) = default;
};

// The commands of `bytes` in order. A count left out, or 0, is 1. Any other
// escape sequence, or one cut off at the end, is dropped whole.
[[nodiscard]] std::vector<ScreenCommand> screenCommands(std::string_view bytes);

}  // namespace velna
