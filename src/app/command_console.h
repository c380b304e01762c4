// The console of the command mode: the transfers' screen texts are not
// shown (the command mode has its progress line and its closing line
// instead), but the last line is kept, so that the report of how the
// program ended (a fatal report, "*Break*", the restore's "転送中断") can be
// told in the closing line. There is no input.
#pragma once

#include <string>
#include <string_view>

#include "shell/console/console.h"

namespace velna {

class CommandConsole final : public Console {
 public:
  void attach(ProgramEnd&) override {}
  void clearScreen() override {}
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void beep() override {}
  [[nodiscard]] std::string readLine() override { return {}; }
  [[nodiscard]] std::string pollKey() override { return {}; }
  [[nodiscard]] std::string waitKey() override { return {}; }
  void discardKeys() override {}
  [[nodiscard]] bool interactive() const override { return false; }

  // The unfinished line when it holds more than item marks, else the last
  // line that did; without the item marks it starts with ("#" for an item
  // acknowledged, "W" for a restore's item answered with a pause).
  // Shift-JIS, as written.
  [[nodiscard]] std::string lastLine() const;

 private:
  std::string current_;
  std::string last_;
};

}  // namespace velna
