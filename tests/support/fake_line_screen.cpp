/*
 * Lays text out in rows of cells, one UTF-8 code point each, at a cursor that only a newline moves
 * down.
 */
#include "support/fake_line_screen.h"

namespace velna::testing {

std::vector<std::string>& FakeLineScreen::cells(std::size_t row) {
  if (rows_.size() <= row) rows_.resize(row + 1, std::vector<std::string>(width_, " "));
  return rows_[row];
}

void FakeLineScreen::text(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    if (utf8[i] == '\n') {
      ++line_;
      column_ = 0;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    if (column_ < width_) cells(line_)[column_] = std::string(utf8.substr(i, end - i));
    // Counts on past the width: "abcde" at width 3 shows "abc" and leaves column 5.
    ++column_;
    i = end;
  }
}

void FakeLineScreen::eraseToLineEnd() {
  std::vector<std::string>& row = cells(line_);
  for (std::size_t c = column_; c < width_; ++c) row[c] = " ";
}

std::string FakeLineScreen::row(std::size_t row) const {
  if (row >= rows_.size()) return "";
  std::string text;
  for (const std::string& cell : rows_[row]) text += cell;
  // For a blank row npos + 1 wraps to 0, giving an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace velna::testing
