/*
 * Lays out Shift-JIS text and turns each piece into device bytes. The layout keeps its column
 * between calls, so output has to pass through one renderer in order; `lineEnd` resets that column
 * itself because its bytes bypass the layout.
 */
#include "base/console/console_render.h"

#include "base/text/shift_jis.h"

namespace velna {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBell = "\a";

}  // namespace

// `codec_` is declared before `layout_`, so it is ready to be asked here. The 1 or 2 matches how
// many characters `controlSymbol` returns.
ScreenRenderer::ScreenRenderer(TextCodec codec, int width)
    : codec_(std::move(codec)), layout_(width, codec_.utf8Outside() ? 1 : 2) {}

std::string ScreenRenderer::render(std::string_view text) {
  std::string out;
  for (const ScreenPiece& piece : layout_.layOut(text)) {
    switch (piece.kind) {
      case ScreenPiece::Kind::Text: out += this->text(piece.bytes); break;
      case ScreenPiece::Kind::LineEnd: out += kLineEnd; break;
      case ScreenPiece::Kind::Bell: out += kBell; break;
      case ScreenPiece::Kind::Control: out += controlSymbol(piece.bytes[0]); break;
    }
  }
  return out;
}

std::string ScreenRenderer::lineEnd() {
  layout_.setColumn(0);
  return std::string(kLineEnd);
}

std::string ScreenRenderer::text(std::string_view shiftJis) const {
  if (!codec_.passThrough()) return codec_.toOutside(shiftJis);
  // A Shift-JIS device gets the bytes themselves, but only whole characters:
  // a stray byte could be taken for a control by the device.
  std::string out;
  for (std::size_t pos = 0; pos < shiftJis.size();) {
    const std::size_t length = sjis::unitLength(shiftJis, pos);
    const std::string_view unit = shiftJis.substr(pos, length);
    out += sjis::wellFormed(unit) ? unit : std::string_view("??").substr(0, length);
    pos += length;
  }
  return out;
}

std::string ScreenRenderer::controlSymbol(char byte) const {
  const auto code = static_cast<unsigned char>(byte);
  if (codec_.utf8Outside()) {
    // U+2400 + code: E2 90 80 + code.
    return {'\xE2', '\x90', static_cast<char>(0x80 + code)};
  }
  // For example, 0x1B becomes "^[" (0x5B) here and E2 90 9B on UTF-8.
  return {'^', static_cast<char>(code + 0x40)};
}

}  // namespace velna
