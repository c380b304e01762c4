// Terminal output drawn on a console that takes no escape sequences (a
// Windows console before Windows 10, or one set to its legacy mode), as
// the command mode's progress line and messages need it: text and line ends
// as they are, a carriage return back to the start of the line, ESC [ K
// (erase to the end of the line) carried out, and every other escape
// sequence dropped, so that none of it shows as text. No device here: the
// screen is a seam, so that the drawing can be shown against a fake.
#pragma once

#include <string_view>

namespace velna {

class LineScreen {
 public:
  virtual ~LineScreen() = default;
  // Shows UTF-8 text (line ends included) at the cursor, which moves on.
  virtual void text(std::string_view utf8) = 0;
  // The cursor to the first column of its line.
  virtual void toLineStart() = 0;
  // Blanks the line from the cursor to its end; the cursor stays.
  virtual void eraseToLineEnd() = 0;
};

// Draws `bytes` on `screen`. An escape sequence is CSI (ESC [ parameters,
// intermediates, a final byte), OSC (ESC ] up to BEL or ESC \) or ESC,
// intermediates and one final character; of these only ESC [ K and ESC [ 0 K do anything. One cut
// off at the end of `bytes` is dropped: each write carries its sequences
// whole.
void drawOnLineScreen(std::string_view bytes, LineScreen& screen);

}  // namespace velna
