// The console on a terminal: the program's own line editing, a queue of
// typed keys, and output through the screen layout with the terminal's
// width. The same on every system; the terminal itself is a TerminalDevice.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/console/console.h"
#include "base/console/console_keys.h"
#include "base/console/console_render.h"
#include "base/console/console_terminal_device.h"
#include "base/text/text_codec.h"

namespace velna {

class TerminalConsole final : public Console {
 public:
  // Typed lines accept at most this many Shift-JIS bytes; a further
  // character is refused with the bell.
  static constexpr std::size_t kLongestLine = 255;
  // Keys waiting to be read beyond this many are refused with the bell.
  static constexpr std::size_t kMostWaitingKeys = 256;

  // `device` is the terminal, in its program mode while it exists; its
  // waits wake at a stop request. Text is converted with `codec`, whose
  // outside encoding the device shows and types; a typed character that
  // code page 932 lacks is refused with the bell.
  TerminalConsole(std::unique_ptr<TerminalDevice> device, TextCodec codec);
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void attach(ProgramEnd& end) override { end_ = &end; }
  void clearScreen() override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void beep() override;
  // Line editing: characters (Tab among them) are echoed, Backspace removes
  // the last whole character, Enter ends the line; other control keys and
  // the special keys are ignored. Keys typed before the call come first.
  [[nodiscard]] std::string readLine() override;
  // Enter is "\r", Backspace "\b", a special key "\0" and its PC code.
  [[nodiscard]] std::string pollKey() override;
  [[nodiscard]] std::string waitKey() override;
  void discardKeys() override;
  [[nodiscard]] bool interactive() const override { return true; }

 private:
  // One character of the line being edited, as it was echoed.
  struct Echoed {
    std::size_t bytes;
    int startColumn;   // where it begins on the screen
    int columns;
    bool wrapped;      // a line end came before it
    int columnBefore;  // the column before that line end
  };

  void emit(std::string_view bytes) const;
  void followWidth();
  // Reads what has been typed into the key queue. Blocking: waits for at
  // least one read, and a stop request wakes it and is honoured.
  void takeInput(bool blocking);
  void queue(const std::vector<TypedKey>& keys);
  [[nodiscard]] std::string nextKey();
  void echo(const std::string& character, std::vector<Echoed>& echoed);
  void erase(std::vector<Echoed>& echoed);
  [[noreturn]] void inputGone();
  [[nodiscard]] ProgramEnd& end() const;

  const std::unique_ptr<TerminalDevice> device_;
  ProgramEnd* end_ = nullptr;
  ScreenRenderer renderer_;
  std::deque<std::string> keys_;
};

}  // namespace velna
