// The Windows console's modes while the terminal console runs: input
// without the console's own line editing and echo, with the break keys
// still the system's (Ctrl+C and Ctrl+Break reach the break handler, never
// the key queue) and the keys as key events, not escape sequences; output
// that acts on BS, CR, LF and BEL and, in the virtual-terminal mode (Windows
// 10 and later), leaves a character in the last column with the cursor at
// that edge until the next one comes, as a terminal does. The modes found
// are put back when this object goes. No device here: the console API is a
// seam, so that what is set and put back can be shown against a fake.
#pragma once

#include <cstdint>
#include <optional>

namespace velna {

// The mode bits of the console API (GetConsoleMode, SetConsoleMode), with
// the values Windows gives them.
namespace console_mode {
inline constexpr std::uint32_t kProcessedInput = 0x0001;
inline constexpr std::uint32_t kLineInput = 0x0002;
inline constexpr std::uint32_t kEchoInput = 0x0004;
inline constexpr std::uint32_t kVirtualTerminalInput = 0x0200;
inline constexpr std::uint32_t kProcessedOutput = 0x0001;
inline constexpr std::uint32_t kWrapAtEolOutput = 0x0002;
inline constexpr std::uint32_t kVirtualTerminalProcessing = 0x0004;
}  // namespace console_mode

// Abstract so that the modes' handling runs against a fake; the real one
// calls GetConsoleMode and SetConsoleMode on the console's two handles.
class ConsoleModeApi {
 public:
  enum class Side { Input, Output };
  virtual ~ConsoleModeApi() = default;
  // The side's mode; nullopt when the console does not say.
  [[nodiscard]] virtual std::optional<std::uint32_t> mode(Side side) = 0;
  // False when the console refuses the mode.
  [[nodiscard]] virtual bool setMode(Side side, std::uint32_t mode) = 0;
};

// The program's modes made from those found: only the bits named above
// change, the others (quick edit, insert, mouse input, ...) stay as found.
[[nodiscard]] std::uint32_t programInputMode(std::uint32_t found);
[[nodiscard]] std::uint32_t programOutputMode(std::uint32_t found);

class ConsoleModes {
 public:
  // Sets the program's modes through `api`, which must outlive this. A side
  // whose mode cannot be read or set is left alone: key events come without
  // the input mode as well, and a console older than Windows 10 (or one set
  // to its legacy mode), which refuses the output mode, only wraps at once.
  explicit ConsoleModes(ConsoleModeApi& api);
  // Puts back the modes found on the sides it changed.
  ~ConsoleModes();
  ConsoleModes(const ConsoleModes&) = delete;
  ConsoleModes& operator=(const ConsoleModes&) = delete;

 private:
  // The mode found on `side` when the program's mode was set there.
  [[nodiscard]] static std::optional<std::uint32_t> apply(ConsoleModeApi& api, ConsoleModeApi::Side side,
                                                          std::uint32_t (*program)(std::uint32_t));

  ConsoleModeApi& api_;
  const std::optional<std::uint32_t> inputFound_;
  const std::optional<std::uint32_t> outputFound_;
};

}  // namespace velna
