// A console without a screen or input, for a program that runs a transfer
// or a decoding unattended: what is written is not shown, but the last line
// is kept, so that the report of how the program ended (a fatal report,
// "*Break*", the restore's "転送中断") can be passed on. Item marks, written
// one per item at the start of a line, are not part of a line.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/console/console.h"

namespace velna {

class LastLineConsole final : public Console {
 public:
  // `marks`: the characters that mark items ("#", "W").
  explicit LastLineConsole(std::string_view marks) {
    for (const char c : marks) isMark_[static_cast<unsigned char>(c)] = true;
  }

  void attach(ProgramEnd&) override {}
  void clearScreen() override {}
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void beep() override {}
  // There is no input: nothing is read and nothing waits.
  [[nodiscard]] std::string readLine() override { return {}; }
  [[nodiscard]] std::string pollKey() override { return {}; }
  [[nodiscard]] std::string waitKey() override { return {}; }
  void discardKeys() override {}
  [[nodiscard]] bool interactive() const override { return false; }

  // The unfinished line when it holds more than item marks, else the last
  // line that did; without the marks it starts with. Shift-JIS, as written.
  // Of a line longer than kKeptLineLength only a tail of at least that many
  // bytes is kept, so that memory stays flat however much is written.
  [[nodiscard]] std::string lastLine() const;

  static constexpr std::size_t kKeptLineLength = 4096;

 private:
  // Takes the text into the kept lines, marks included.
  void keep(std::string_view text);

  std::array<bool, 256> isMark_{};  // by byte value
  std::string current_;  // the unfinished line, without its leading marks
  std::string last_;
};

}  // namespace velna
