// The console: all screen output and keyboard input. Texts given to and
// returned by a Console are Shift-JIS bytes; an implementation converts them
// at its own edge to whatever the terminal uses.
#pragma once

#include <string>
#include <string_view>

#include "base/lifetime/ending_screen.h"

namespace velna {

class ProgramEnd;

// Abstract so that the logic can be exercised against a scripted console.
// The real implementations are the terminal console and the non-terminal
// console (console_terminal.h, console_stream.h). The program's ending
// shows its report through it (EndingScreen).
class Console : public EndingScreen {
 public:
  virtual ~Console() = default;

  // Ties the console to the program-end facility, which it calls when a wait
  // is interrupted by a stop request or when input is exhausted. Must be
  // called before any input operation; `end` must outlive the console's use.
  virtual void attach(ProgramEnd& end) = 0;

  // Clears a terminal and homes the cursor; a non-terminal gets nothing.
  virtual void clearScreen() = 0;
  // Shows the text at the cursor without a line end. Text that does not fit
  // in the rest of the line starts a new line first unless the cursor is at
  // the start of one; a double-byte character never straddles the right
  // edge. BEL rings the bell, CR and LF each give a line end, DEL shows as a
  // blank, other control characters show as visible symbols.
  virtual void write(std::string_view text) = 0;
  // write(text) followed by one line end.
  virtual void writeLine(std::string_view text) = 0;
  virtual void beep() = 0;

  // Reads one typed line, echoing it, then outputs a line end. Returns the
  // line without its end. Honours a stop request while it waits; at the end
  // of a non-terminal input it ends the program (InputPastEndOfFile).
  [[nodiscard]] virtual std::string readLine() = 0;
  // Never waits. Empty when no key press is waiting; otherwise the oldest:
  // one character for an ordinary key (one byte, or the two of a
  // double-byte character typed on a terminal), a zero byte and a PC
  // keyboard code for a special key (up 0x48, F1 0x3B, ...). Not echoed. At
  // the end of a non-terminal input it ends the program.
  [[nodiscard]] virtual std::string pollKey() = 0;
  // As pollKey, but blocks until a key press arrives (no spinning); a stop
  // request ends the program while it waits.
  [[nodiscard]] virtual std::string waitKey() = 0;
  // Drops every key press typed and not yet read.
  virtual void discardKeys() = 0;
  // True when standard input and standard output are both terminals.
  [[nodiscard]] virtual bool interactive() const = 0;
};

// Shows the prompt, reads one line and returns its number, rounded to the
// nearest 32-bit float. A line that is no number gives "Redo from start"
// (or "Overflow" first, beyond the 64-bit range) and the prompt again; an
// empty or blank line gives 0. A number within the 64-bit range but beyond
// the 32-bit one rounds as IEEE 754 does, to the largest float or to
// infinity (signed), so that every comparison with a menu choice finds it
// out of range. The grammar: console_grammar.h.
[[nodiscard]] float readNumber(Console& console, std::string_view prompt);

// Shows "? ", reads one line and returns one text item from it: a quoted
// item keeps blanks and commas; an unquoted one ends at a comma and loses its
// surrounding blanks. Anything left over gives "Redo from start" and "? ".
[[nodiscard]] std::string readText(Console& console);

// The display form of an integer: a blank (or '-' when negative), the digits,
// a blank. numberText(19) is " 19 ".
[[nodiscard]] std::string numberText(long long value);

}  // namespace velna
