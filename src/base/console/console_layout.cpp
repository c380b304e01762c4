/*
 * Splits Shift-JIS text into pieces for a screen and tracks the cursor in column_, which carries
 * over from one layOut call to the next. layOut first decides whether the text should start on a
 * new line, then places it unit by unit. unitColumns supplies the widths for both steps, so they
 * agree.
 */
#include "base/console/console_layout.h"

#include <algorithm>

#include "base/console/console_chars.h"
#include "base/text/shift_jis.h"

namespace velna {

namespace {

using namespace console_chars;


bool isLineEnd(char byte) { return byte == kCr || byte == kLf; }

void appendText(std::vector<ScreenPiece>& pieces, std::string_view bytes) {
  if (pieces.empty() || pieces.back().kind != ScreenPiece::Kind::Text) {
    pieces.push_back({ScreenPiece::Kind::Text, {}});
  }
  pieces.back().bytes += bytes;
}

}  // namespace

ScreenLayout::ScreenLayout(int width, int controlColumns)
    : width_(std::max(width, 2)), controlColumns_(controlColumns) {}

void ScreenLayout::setWidth(int width) { width_ = std::max(width, 2); }

int ScreenLayout::unitColumns(std::string_view unit) const {
  const char byte = unit[0];
  if (byte == kBel || isLineEnd(byte)) return 0;
  if (byte == kDel) return 1;
  if (sjis::isControl(static_cast<unsigned char>(byte))) return controlColumns_;
  // In Shift-JIS a unit's byte count is also its width: one byte takes one column, two bytes take
  // two.
  return static_cast<int>(unit.size());
}

int ScreenLayout::firstLineColumns(std::string_view text) const {
  int columns = 0;
  for (std::size_t pos = 0; pos < text.size() && !isLineEnd(text[pos]);) {
    const std::size_t length = sjis::unitLength(text, pos);
    columns += unitColumns(text.substr(pos, length));
    pos += length;
  }
  return columns;
}

std::vector<ScreenPiece> ScreenLayout::layOut(std::string_view text) {
  std::vector<ScreenPiece> pieces;
  const auto lineEnd = [&] {
    pieces.push_back({ScreenPiece::Kind::LineEnd, {}});
    column_ = 0;
  };
  // With width 80 and column 70, text of 10 columns stays and fills the line, while 11 columns
  // start a new one.
  if (column_ > 0 && column_ + firstLineColumns(text) > width_) lineEnd();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = sjis::unitLength(text, pos);
    const std::string_view unit = text.substr(pos, length);
    pos += length;
    const char byte = unit[0];
    if (isLineEnd(byte)) {
      lineEnd();
      continue;
    }
    if (byte == kBel) {
      pieces.push_back({ScreenPiece::Kind::Bell, {}});
      continue;
    }
    const int columns = unitColumns(unit);
    // The break comes before the unit that needs it, not after a full line, so a CR right after
    // column 80 gives one line end, not two.
    if (column_ > 0 && column_ + columns > width_) lineEnd();
    if (byte == kDel) {
      appendText(pieces, " ");
    } else if (sjis::isControl(static_cast<unsigned char>(byte))) {
      pieces.push_back({ScreenPiece::Kind::Control, std::string(unit)});
    } else {
      appendText(pieces, unit);
    }
    column_ += columns;
  }
  return pieces;
}

}  // namespace velna
