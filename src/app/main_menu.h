// The title screen and the main menu: the program's top-level loop.
#pragma once

#include <functional>

#include "base/console/console.h"
#include "base/lifetime/program_end.h"

namespace velna {

class MainMenu {
 public:
  using Action = std::function<void()>;
  // `backup` runs for the choices from 1 to 3 other than 2 and 3, `restore`
  // for 2; each returns when its transfer is over. The references must
  // outlive the menu.
  MainMenu(Console& console, ProgramEnd& end, Action backup, Action restore);

  // Never returns: the program ends through the program-end facility
  // (choice 3, a transfer's end, a fatal failure or a stop request).
  [[noreturn]] void run();

 private:
  Console& console_;
  ProgramEnd& end_;
  const Action backup_;
  const Action restore_;
};

}  // namespace velna
