// "/?" is an operand like another on POSIX systems (a path), and the stops
// the help names are the signals.
#include "base/argument_convention.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace velna {
namespace {

constexpr std::array<OptionSpec, 1> kTable = {{{"output", 'o', "FILE", "write to FILE"}}};

TEST(ArgumentConventionPosixTest, SlashQuestionMarkIsAnOperand) {
  for (const OperandOrder order : {OperandOrder::Anywhere, OperandOrder::StopAtFirst}) {
    const std::vector<std::string> arguments = {"/?"};
    const ParsedArguments parsed = parseArguments(arguments, kTable, order);
    EXPECT_EQ(parsed.request, ArgumentsRequest::Run);
    ASSERT_EQ(parsed.operands.size(), 1u);
    EXPECT_EQ(parsed.operands.front(), "/?");
  }
}

TEST(ArgumentConventionPosixTest, TheStopsAreTheSignals) {
  EXPECT_EQ(stopStatusHelp(), "after the signal N (SIGINT, SIGTERM, SIGHUP).\n");
  EXPECT_EQ(outputStopStatusHelp(), "128+N the signal N stopped the writing of standard output.\n");
}

}  // namespace
}  // namespace velna
