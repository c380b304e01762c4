// Where Shift-JIS text goes on a screen of a given width: the cursor column
// and the wrap rule of Console::write, without any device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velna {

struct ScreenPiece {
  enum class Kind {
    Text,     // Shift-JIS units to show as they are (DEL already a blank)
    LineEnd,  // to the start of the next line
    Bell,     // BEL: rings, takes no column
    Control,  // one control byte to show as a visible symbol
  };
  Kind kind;
  std::string bytes;  // Text: the units; Control: the byte; otherwise empty

  friend bool operator==(const ScreenPiece&, const ScreenPiece&) = default;
};

class ScreenLayout {
 public:
  // `width` in columns (at least 2 is used, so that a double-byte character
  // fits); `controlColumns` is how wide a control character's symbol is.
  ScreenLayout(int width, int controlColumns);

  void setWidth(int width);
  [[nodiscard]] int width() const { return width_; }
  // 0 at the start of a line; equals width() after a full line until the
  // next output moves on.
  [[nodiscard]] int column() const { return column_; }
  void setColumn(int column) { column_ = column; }

  // Lays the text out from the current column and advances it. Text that
  // does not fit in the rest of the line (measured up to its first line
  // end) starts with a line end unless the column is 0; a unit that would
  // cross the right edge goes to the next line whole. CR and LF each give a
  // line end.
  [[nodiscard]] std::vector<ScreenPiece> layOut(std::string_view text);
  // The columns a unit takes (REQUIRES: one unit, as sjis::unitLength cuts).
  [[nodiscard]] int unitColumns(std::string_view unit) const;

 private:
  [[nodiscard]] int firstLineColumns(std::string_view text) const;

  int width_;
  const int controlColumns_;
  int column_ = 0;
};

}  // namespace velna
