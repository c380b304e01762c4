// "/?" asks for the help on Windows, where an operand may stand; the stops
// the help names are the break keys and the console window.
#include "base/argument_convention.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace velna {
namespace {

constexpr std::array<OptionSpec, 1> kTable = {{{"output", 'o', "FILE", "write to FILE"}}};

struct Case {
  std::vector<std::string> arguments;
  OperandOrder order;
  ArgumentsRequest request;
  std::size_t operands;  // Run only
};

TEST(ArgumentConventionWindowsTest, SlashQuestionMarkAsksForTheHelp) {
  using enum ArgumentsRequest;
  using enum OperandOrder;
  const std::vector<Case> table = {
      {{"/?"}, Anywhere, Help, 0},
      {{"A", "/?", "--bogus"}, Anywhere, Help, 0},
      {{"/?"}, StopAtFirst, Help, 0},
      {{"-o", "X", "/?"}, StopAtFirst, Help, 0},
      // A value, an operand after the first one and one after "--" are left.
      {{"-o", "/?"}, Anywhere, Run, 0},
      {{"list", "/?"}, StopAtFirst, Run, 2},
      {{"--", "/?"}, Anywhere, Run, 1},
      {{"--", "/?"}, StopAtFirst, Run, 1},
      {{"/", "?"}, Anywhere, Run, 2},
  };
  for (const Case& c : table) {
    const ParsedArguments parsed = parseArguments(c.arguments, kTable, c.order);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    EXPECT_EQ(parsed.request, c.request) << shown;
    if (c.request == Run) {
      EXPECT_EQ(parsed.operands.size(), c.operands) << shown;
    }
  }
}

TEST(ArgumentConventionWindowsTest, TheStopsAreTheBreakKeysAndTheWindow) {
  for (const std::string_view text : {stopStatusHelp(), outputStopStatusHelp()}) {
    EXPECT_NE(text.find("Ctrl+C"), std::string_view::npos) << text;
    EXPECT_NE(text.find("Ctrl+Break"), std::string_view::npos) << text;
    EXPECT_NE(text.find("closing the console"), std::string_view::npos) << text;
    EXPECT_EQ(text.find("SIG"), std::string_view::npos) << text;
    EXPECT_TRUE(text.ends_with("\n")) << text;
  }
}

}  // namespace
}  // namespace velna
