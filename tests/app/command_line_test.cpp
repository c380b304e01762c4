#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velna {
namespace {

CommandLine parse(const std::vector<std::string_view>& arguments) {
  return parseCommandLine(arguments);
}

struct Case {
  std::vector<std::string_view> arguments;
  CommandLineAction action;
  std::string serialDevice;
  std::string problem;
};

TEST(CommandLineTest, Table) {
  using enum CommandLineAction;
  const std::vector<Case> table = {
      {{}, Run, "/dev/ttyS0", ""},
      {{"--device", "/dev/ttyUSB0"}, Run, "/dev/ttyUSB0", ""},
      {{"-d", "/dev/pts/3"}, Run, "/dev/pts/3", ""},
      {{"-d", "/dev/a", "--device", "/dev/b"}, Run, "/dev/b", ""},
      {{"--device", "-d"}, Run, "-d", ""},
      {{"--help"}, ShowHelp, "/dev/ttyS0", ""},
      {{"--version"}, ShowVersion, "/dev/ttyS0", ""},
      {{"--version", "--bogus"}, ShowVersion, "/dev/ttyS0", ""},
      {{"--bogus", "--help"}, Refuse, "/dev/ttyS0", "velna: unknown option --bogus"},
      {{"-x"}, Refuse, "/dev/ttyS0", "velna: unknown option -x"},
      {{"--device=/dev/ttyS1"}, Refuse, "/dev/ttyS0", "velna: unknown option --device=/dev/ttyS1"},
      {{"TEL"}, Refuse, "/dev/ttyS0", "velna: unexpected argument TEL"},
      {{"-"}, Refuse, "/dev/ttyS0", "velna: unexpected argument -"},
      {{"--device"}, Refuse, "/dev/ttyS0", "velna: option --device needs a device path"},
      {{"-d", "/dev/a", "-d"}, Refuse, "/dev/ttyS0", "velna: option -d needs a device path"},
  };
  for (const Case& c : table) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += " [" + std::string(argument) + "]";
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.serialDevice, c.serialDevice) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
  }
}

TEST(CommandLineTest, UsageNamesTheOptionsAndEndsWithALineEnd) {
  const std::string_view usage = usageText();
  EXPECT_TRUE(usage.starts_with("usage: velna [--device PATH]\n"));
  EXPECT_NE(usage.find("-d, --device PATH"), std::string_view::npos);
  EXPECT_NE(usage.find("/dev/ttyS0"), std::string_view::npos);
  EXPECT_NE(usage.find("--help"), std::string_view::npos);
  EXPECT_NE(usage.find("--version"), std::string_view::npos);
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace velna
