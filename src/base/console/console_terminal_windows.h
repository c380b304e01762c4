// The terminal console's device on a Windows console: the console in the
// program's modes for the whole run (ConsoleModes), its key events decoded
// into keys (KeyEventDecoder), and the screen's UTF-8 shown as UTF-16, so
// that Japanese shows whatever the console's code page is. The cursor and
// clearing commands among the screen's bytes are carried out with the
// console functions, which keep the console's own record of the screen
// right on every console; the console's virtual-terminal mode still gives
// the wrap at the right edge that the layout counts on.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/console/console_key_events.h"
#include "base/console/console_modes.h"
#include "base/console/console_terminal_device.h"

namespace velna {

// The console API's modes on a console's two handles.
class Win32ConsoleModeApi final : public ConsoleModeApi {
 public:
  Win32ConsoleModeApi(void* input, void* output) : input_(input), output_(output) {}
  [[nodiscard]] std::optional<std::uint32_t> mode(Side side) override;
  [[nodiscard]] bool setMode(Side side, std::uint32_t mode) override;

 private:
  [[nodiscard]] void* handle(Side side) const { return side == Side::Input ? input_ : output_; }
  void* const input_;
  void* const output_;
};

class WindowsConsoleTerminal final : public TerminalDevice {
 public:
  // `input` and `output` are the console's handles, `stopEvent` an event
  // that is signalled while a stop request is pending; none is owned, and
  // each must outlive this. The outside encoding is UTF-8.
  WindowsConsoleTerminal(void* input, void* output, void* stopEvent);
  WindowsConsoleTerminal(const WindowsConsoleTerminal&) = delete;
  WindowsConsoleTerminal& operator=(const WindowsConsoleTerminal&) = delete;

  // The width of the screen buffer, where the console wraps.
  [[nodiscard]] int columns() const override { return columns_; }
  [[nodiscard]] bool takeResize() override;
  void show(std::string_view bytes) override;
  [[nodiscard]] Input takeKeys(bool blocking, std::vector<TypedKey>& keys) override;
  void discardTyped() override;

 private:
  [[nodiscard]] int bufferWidth() const;

  void* const input_;
  void* const output_;
  void* const stopEvent_;
  Win32ConsoleModeApi api_;
  ConsoleModes modes_;
  KeyEventDecoder decoder_;
  int columns_;
};

}  // namespace velna
