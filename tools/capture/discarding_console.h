// The console of a decoding without a screen: the receive loop's marks and
// mode notes go nowhere. It keeps only the last line shown, so that a failure
// report of the program end (or "*Break*") can be passed on. Never has input.
#pragma once

#include <string>
#include <string_view>

#include "shell/console/console.h"

namespace velna::tools {

class DiscardingConsole final : public Console {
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

  // The unfinished line when it is not empty, else the last non-empty line,
  // without the item marks ("#") it starts with. Shift-JIS.
  [[nodiscard]] std::string lastLine() const;

 private:
  std::string current_;
  std::string last_;
};

}  // namespace velna::tools
