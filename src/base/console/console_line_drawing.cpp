/*
 * Splits terminal output into calls on a LineScreen: runs of plain text, a return to the line
 * start for each CR, and an erase for the sequence that clears to the line end. Other escape
 * sequences are skipped. Nothing is kept between calls, so a sequence must arrive whole in one
 * `bytes`; one cut off at the end is dropped.
 */
#include "base/console/console_line_drawing.h"

#include <algorithm>
#include <cstddef>

namespace velna {

namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

bool isParameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(char c) { return c >= 0x40 && c <= 0x7E; }

// Where the escape sequence that starts at `at` (an ESC) ends, one past
// its last byte; whether it erases to the end of the line.
struct Sequence {
  std::size_t end = 0;
  bool erasesToLineEnd = false;
};

Sequence sequenceAt(std::string_view bytes, std::size_t at) {
  const std::size_t size = bytes.size();
  std::size_t i = at + 1;
  if (i >= size) return {size, false};
  if (bytes[i] == '[') {
    const std::size_t parameters = ++i;
    while (i < size && isParameter(bytes[i])) ++i;
    const std::string_view given = bytes.substr(parameters, i - parameters);
    while (i < size && isIntermediate(bytes[i])) ++i;
    // A byte that cannot belong to the sequence is not skipped: the end points at it, and
    // drawOnLineScreen reads it next.
    if (i >= size || !isFinal(bytes[i])) return {std::min(i, size), false};
    // ESC [ K and ESC [ 0 K erase, ESC [ 1 K does not; the last test refuses intermediates before
    // the K.
    const bool erase = bytes[i] == 'K' && (given.empty() || given == "0") && i == parameters + given.size();
    return {i + 1, erase};
  }
  if (bytes[i] == ']') {
    for (++i; i < size; ++i) {
      if (bytes[i] == kBell) return {i + 1, false};
      if (bytes[i] == kEscape && i + 1 < size && bytes[i + 1] == '\\') return {i + 2, false};
    }
    return {size, false};
  }
  // ESC, intermediates ("(" of a character set's choice) and a final byte.
  while (i < size && isIntermediate(bytes[i])) ++i;
  return {std::min(i + 1, size), false};
}

}  // namespace

void drawOnLineScreen(std::string_view bytes, LineScreen& screen) {
  std::size_t textStart = 0;
  // Must run before the cursor moves or the line is erased, so that text reaches the screen in the
  // order of the bytes.
  const auto flush = [&](std::size_t end) {
    if (end > textStart) screen.text(bytes.substr(textStart, end - textStart));
  };
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '\r') {
      flush(i);
      screen.toLineStart();
      textStart = ++i;
      continue;
    }
    if (bytes[i] == kEscape) {
      flush(i);
      const Sequence sequence = sequenceAt(bytes, i);
      if (sequence.erasesToLineEnd) screen.eraseToLineEnd();
      textStart = i = sequence.end;
      continue;
    }
    ++i;
  }
  flush(bytes.size());
}

}  // namespace velna
