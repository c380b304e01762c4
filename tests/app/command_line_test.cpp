/*
 * Feeds argument lists to parseCommandLine and compares the action, device and problem text with a
 * table, then looks for fixed pieces in the usage text. Rows that name no device expect kDefault,
 * so the same table holds on each system.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/serial_port_factory.h"

namespace velna {
namespace {

// `problem` is empty unless the action is Refuse.
struct Case {
  std::vector<std::string> arguments;
  CommandLineAction action;
  std::string serialDevice;
  std::string problem;
};

// The system's default device (command_line_posix_test and
// command_line_windows_test pin it).
const std::string kDefault(kDefaultSerialDevice);

TEST(CommandLineTest, Table) {
  using enum CommandLineAction;
  // The first deciding argument wins: --version hides a later --bogus, but --bogus refuses before
  // --help is seen. A device option takes the next word as its value even when that looks like an
  // option, as in "--device -d", and the last device given counts. A refusal goes back to the
  // default device, though "-d /dev/a" came before it.
  const std::vector<Case> table = {
      {{}, Run, kDefault, ""},
      {{"--device", "/dev/ttyUSB0"}, Run, "/dev/ttyUSB0", ""},
      {{"--device=/dev/ttyS1"}, Run, "/dev/ttyS1", ""},
      {{"-d", "/dev/pts/3"}, Run, "/dev/pts/3", ""},
      {{"-d/dev/pts/4"}, Run, "/dev/pts/4", ""},
      {{"--dev", "/dev/ttyACM0"}, Run, "/dev/ttyACM0", ""},
      {{"-d", "/dev/a", "--device", "/dev/b"}, Run, "/dev/b", ""},
      {{"--device", "-d"}, Run, "-d", ""},
      {{"--help"}, ShowHelp, kDefault, ""},
      {{"-h"}, ShowHelp, kDefault, ""},
      {{"--version"}, ShowVersion, kDefault, ""},
      {{"--version", "--bogus"}, ShowVersion, kDefault, ""},
      {{"--bogus", "--help"}, Refuse, kDefault, "unknown option '--bogus'"},
      {{"-x"}, Refuse, kDefault, "unknown option '-x'"},
      {{"--help=yes"}, Refuse, kDefault, "option '--help' takes no value"},
      {{"TEL"}, Refuse, kDefault, "unexpected argument 'TEL'"},
      {{"-"}, Refuse, kDefault, "unexpected argument '-'"},
      {{"--device"}, Refuse, kDefault, "option '--device' needs a value"},
      {{"-d", "/dev/a", "-d"}, Refuse, kDefault, "option '-d' needs a value"},
  };
  for (const Case& c : table) {
    std::string shown;
    // The brackets show where each argument begins and ends in a failure message.
    for (const std::string& argument : c.arguments) shown += " [" + argument + "]";
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.serialDevice, c.serialDevice) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
  }
}

TEST(CommandLineTest, UsageNamesTheOptionsAndEndsWithALineEnd) {
  const std::string usage = usageText();
  EXPECT_TRUE(usage.starts_with("usage: velna [--device PATH]\n"));
  EXPECT_NE(usage.find("  -d, --device PATH  serial device"), std::string::npos);
  // The usage must name the same default that the parser applies.
  EXPECT_NE(usage.find("(default " + kDefault + ")"), std::string::npos);
  EXPECT_NE(usage.find("  -h, --help"), std::string::npos);
  EXPECT_NE(usage.find("      --version"), std::string::npos);
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace velna
