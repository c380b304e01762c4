// The Windows console's modes for the run and the modes found put back,
// against a fake console API.
#include "base/console/console_modes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velna {
namespace {

using Side = ConsoleModeApi::Side;
using namespace console_mode;

// A console whose modes are numbers; each call is logged, and a side can
// refuse to say its mode or to take a new one.
class FakeModeApi : public ConsoleModeApi {
 public:
  std::optional<std::uint32_t> mode(Side side) override {
    if (silent.count(side) != 0) return std::nullopt;
    return modes[side];
  }
  bool setMode(Side side, std::uint32_t mode) override {
    log.push_back(name(side) + "=" + hex(mode));
    if (refusing.count(side) != 0) return false;
    modes[side] = mode;
    return true;
  }
  static std::string name(Side side) { return side == Side::Input ? "in" : "out"; }
  static std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
  }

  std::map<Side, std::uint32_t> modes;
  std::map<Side, bool> silent;
  std::map<Side, bool> refusing;
  std::vector<std::string> log;
};

// The modes a fresh Windows console has: line input, echo, processed
// input, insert and quick edit with their extended flag; processed output
// that wraps.
constexpr std::uint32_t kFreshInput = 0x01F7;
constexpr std::uint32_t kFreshOutput = 0x0003;

struct ModeCase {
  std::uint32_t found;
  std::uint32_t program;
};

TEST(ConsoleModesTest, TheInputLosesLineEditingEchoAndEscapeSequencesButKeepsTheBreakKeys) {
  for (const ModeCase& c : {ModeCase{kFreshInput, 0x01F1}, ModeCase{0x0006, 0x0001},
                            ModeCase{0x0207, 0x0001}, ModeCase{0x0000, 0x0001}}) {
    EXPECT_EQ(programInputMode(c.found), c.program) << std::hex << c.found;
  }
}

TEST(ConsoleModesTest, TheOutputDrawsWithSequencesAndWrapsKeepingTheRest) {
  for (const ModeCase& c : {ModeCase{kFreshOutput, 0x0007}, ModeCase{0x0000, 0x0007},
                            ModeCase{0x0008, 0x000F}, ModeCase{0x0007, 0x0007}}) {
    EXPECT_EQ(programOutputMode(c.found), c.program) << std::hex << c.found;
  }
}

TEST(ConsoleModesTest, SetsBothSidesAndPutsBackWhatItFound) {
  FakeModeApi api;
  api.modes = {{Side::Input, kFreshInput}, {Side::Output, kFreshOutput}};
  {
    ConsoleModes modes(api);
    EXPECT_EQ(api.modes[Side::Input], programInputMode(kFreshInput));
    EXPECT_EQ(api.modes[Side::Output], programOutputMode(kFreshOutput));
  }
  EXPECT_EQ(api.modes[Side::Input], kFreshInput);
  EXPECT_EQ(api.modes[Side::Output], kFreshOutput);
  EXPECT_EQ(api.log, (std::vector<std::string>{"in=1F1", "out=7", "out=3", "in=1F7"}));
}

TEST(ConsoleModesTest, ASideThatDoesNotSayOrRefusesIsLeftAlone) {
  for (const bool silent : {true, false}) {
    FakeModeApi api;
    api.modes = {{Side::Input, kFreshInput}, {Side::Output, kFreshOutput}};
    (silent ? api.silent : api.refusing)[Side::Output] = true;
    { ConsoleModes modes(api); }
    EXPECT_EQ(api.modes[Side::Output], kFreshOutput) << silent;
    EXPECT_EQ(api.modes[Side::Input], kFreshInput) << silent;
    // A refused mode is tried once and never "put back".
    const std::vector<std::string> expected =
        silent ? std::vector<std::string>{"in=1F1", "in=1F7"} : std::vector<std::string>{"in=1F1", "out=7", "in=1F7"};
    EXPECT_EQ(api.log, expected) << silent;
  }
}

}  // namespace
}  // namespace velna
