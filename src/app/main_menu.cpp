#include "app/main_menu.h"

#include <utility>

#include "base/text/texts.h"

namespace velna {

namespace {

// Steps 1 and 2 of a pass: the cleared screen and the title line.
void showTitle(Console& console, ProgramEnd& end) {
  end.checkPoint();
  console.clearScreen();
  end.checkPoint();
  console.write(texts::kTitle);
  console.writeLine(texts::kVersion);
}

// The menu lines and the prompt, again after every answer out of range.
float askChoice(Console& console, ProgramEnd& end) {
  for (;;) {
    end.checkPoint();
    console.writeLine(texts::kMenuLine1);
    console.writeLine(texts::kMenuLine2);
    console.writeLine(texts::kMenuLine3);
    end.checkPoint();
    const float choice = readNumber(console, texts::kMenuPrompt);
    end.checkPoint();
    if (!(choice > 3.0F || choice < 1.0F)) return choice;
  }
}

}  // namespace

MainMenu::MainMenu(Console& console, ProgramEnd& end, Action backup, Action restore)
    : console_(console), end_(end), backup_(std::move(backup)), restore_(std::move(restore)) {}

void MainMenu::run() {
  for (;;) {
    showTitle(console_, end_);
    const float choice = askChoice(console_, end_);
    // Exact comparisons of the 32-bit value, in this order: whatever lies
    // from 1 to 3 and is neither 3 nor 2, fractions included, is a backup.
    if (choice == 3.0F) end_.endProgram();
    if (choice == 2.0F) {
      restore_();
    } else {
      backup_();
    }
  }
}

}  // namespace velna
