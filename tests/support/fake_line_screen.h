// A console screen for the line drawing (console_line_drawing.h): rows of
// cells, one code point each, and a cursor; what lands beyond the width is
// dropped, as a console that does not wrap would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/console/console_line_drawing.h"

namespace velna::testing {

class FakeLineScreen final : public LineScreen {
 public:
  explicit FakeLineScreen(std::size_t width) : width_(width) {}

  void text(std::string_view utf8) override;
  void toLineStart() override { column_ = 0; }
  void eraseToLineEnd() override;

  // Row `row` as shown, the blanks that end it left out.
  [[nodiscard]] std::string row(std::size_t row) const;
  [[nodiscard]] std::size_t column() const { return column_; }
  [[nodiscard]] std::size_t line() const { return line_; }

 private:
  std::vector<std::string>& cells(std::size_t row);

  const std::size_t width_;
  std::vector<std::vector<std::string>> rows_;
  std::size_t column_ = 0;
  std::size_t line_ = 0;
};

}  // namespace velna::testing
