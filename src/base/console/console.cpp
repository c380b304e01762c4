/*
 * Asks for a number or a text item until the typed line parses, and formats integers for display.
 * Both readers leave the grammar to the parse functions and share one retry message.
 */
#include "base/console/console.h"

#include <string>

#include "base/console/console_grammar.h"
#include "base/text/texts.h"

namespace velna {

namespace {

void redoFromStart(Console& console) {
  // Gives a blank line after a line that is no number, but ends the "Overflow" line when that was
  // written first.
  console.writeLine("");
  console.writeLine(texts::kRedoFromStart);
}

}  // namespace

float readNumber(Console& console, std::string_view prompt) {
  for (;;) {
    console.write(prompt);
    const NumberLine line = parseNumberLine(console.readLine());
    switch (line.kind) {
      case NumberLineKind::Number:
        return line.nearest;
      case NumberLineKind::Overflow:
        console.writeLine("");
        console.write(texts::kOverflow);
        redoFromStart(console);
        break;
      case NumberLineKind::NotNumber:
        redoFromStart(console);
        break;
    }
  }
}

std::string readText(Console& console) {
  for (;;) {
    console.write("? ");
    if (std::optional<std::string> item = parseTextLine(console.readLine())) return *item;
    redoFromStart(console);
  }
}

std::string numberText(long long value) {
  // Negated in unsigned arithmetic, so that the most negative value works.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // For -5 the magnitude is 5 and the result "-5 "; 0 counts as not negative and gives " 0 ".
  return (value < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

}  // namespace velna
