/*
 * Sets the program's modes on both sides at construction and undoes that at destruction: apply
 * hands back the mode it found, which serves both as the value to restore and as the sign that the
 * side was changed at all.
 */
#include "base/console/console_modes.h"

namespace velna {

using namespace console_mode;

std::uint32_t programInputMode(std::uint32_t found) {
  // 0x01F7 becomes 0x01F1: bits 0x0002 and 0x0004 go, the others stay.
  return (found & ~(kLineInput | kEchoInput | kVirtualTerminalInput)) | kProcessedInput;
}

std::uint32_t programOutputMode(std::uint32_t found) {
  return found | kProcessedOutput | kWrapAtEolOutput | kVirtualTerminalProcessing;
}

std::optional<std::uint32_t> ConsoleModes::apply(ConsoleModeApi& api, ConsoleModeApi::Side side,
                                                 std::uint32_t (*program)(std::uint32_t)) {
  const std::optional<std::uint32_t> found = api.mode(side);
  if (!found || !api.setMode(side, program(*found))) return std::nullopt;
  return found;
}

ConsoleModes::ConsoleModes(ConsoleModeApi& api)
    : api_(api),
      inputFound_(apply(api, ConsoleModeApi::Side::Input, programInputMode)),
      outputFound_(apply(api, ConsoleModeApi::Side::Output, programOutputMode)) {}

ConsoleModes::~ConsoleModes() {
  if (outputFound_) (void)api_.setMode(ConsoleModeApi::Side::Output, *outputFound_);
  if (inputFound_) (void)api_.setMode(ConsoleModeApi::Side::Input, *inputFound_);
}

}  // namespace velna
