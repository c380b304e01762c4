// Turns Shift-JIS screen text into the bytes a console device gets: the
// layout's line ends as CR LF, the bell as BEL, control characters as
// visible symbols (Unicode Control Pictures on UTF-8, caret notation
// otherwise), text converted by the codec. Nothing from the text reaches the
// device as a control byte, so it can never form an escape sequence.
#pragma once

#include <string>
#include <string_view>

#include "base/console/console_layout.h"
#include "base/text/text_codec.h"

namespace velna {

class ScreenRenderer {
 public:
  ScreenRenderer(TextCodec codec, int width);

  // The device bytes for `text`; advances the layout's column.
  [[nodiscard]] std::string render(std::string_view text);
  // The device bytes of one line end.
  [[nodiscard]] std::string lineEnd();

  [[nodiscard]] ScreenLayout& layout() { return layout_; }
  [[nodiscard]] const TextCodec& codec() const { return codec_; }

 private:
  [[nodiscard]] std::string text(std::string_view shiftJis) const;
  [[nodiscard]] std::string controlSymbol(char byte) const;

  const TextCodec codec_;
  ScreenLayout layout_;
};

}  // namespace velna
