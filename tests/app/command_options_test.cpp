/*
 * Checks how parseCommand turns a subcommand's arguments into an action, a problem text and a set
 * of options. Two tables carry most of the cases; their rows run with "/dev/ttyS0" as the second
 * argument, the device that holds when the arguments name none. A refused row is matched by its
 * exact message, an accepted one by the options it yields. The last test covers help, other values
 * of that second argument and the words isSubcommand knows.
 */
#include "app/command_options.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <string_view>
#include <vector>

namespace velna {
namespace {

// One command line and what it must give. Rows fill the fields in order and may stop early: the
// rest keep the defaults below, so a short row also checks that force, progress and timeout stay
// untouched. A row with its own timeout has to spell out force and progress first.
struct Case {
  std::vector<std::string> arguments;
  std::string problem;  // empty: accepted
  std::string name;
  std::string device;
  bool force = false;
  ProgressChoice progress = ProgressChoice::Auto;
  long timeout = kDefaultTimeout.count();  // 0: no limit
};

// Options may stand before or after NAME, and a value may follow as its own argument or after "=".
// Of "--quiet" and "--progress" the later one wins. "--force" belongs to restore alone, so backup
// refuses it as unknown. "dir/" is refused because no file name follows the slash, whereas ".VEL"
// passes.
TEST(CommandOptionsTest, Table) {
  using enum ProgressChoice;
  const std::vector<Case> table = {
      {{"backup", "TEL"}, "", "TEL", "/dev/ttyS0"},
      {{"backup", "TEL", "-d", "/dev/ttyUSB0"}, "", "TEL", "/dev/ttyUSB0"},
      {{"backup", "-d", "/dev/pts/3", "TEL"}, "", "TEL", "/dev/pts/3"},
      {{"backup", "--device=/dev/ttyACM0", "TEL"}, "", "TEL", "/dev/ttyACM0"},
      {{"restore", "TEL", "--force", "--quiet"}, "", "TEL", "/dev/ttyS0", true, Off},
      {{"restore", "--quiet", "TEL", "--progress"}, "", "TEL", "/dev/ttyS0", false, On},
      {{"backup", "TEL", "--timeout", "0"}, "", "TEL", "/dev/ttyS0", false, Auto, 0},
      {{"backup", "TEL", "--timeout=5"}, "", "TEL", "/dev/ttyS0", false, Auto, 5},
      {{"devices"}, "", "", "/dev/ttyS0"},
      {{"backup"}, "backup needs a NAME", "", ""},
      {{"backup", ""}, "backup needs a NAME, not ''", "", ""},
      // NAME as given; the command mode makes the file names of it.
      {{"restore", "TEL.VEL"}, "", "TEL.VEL", "/dev/ttyS0"},
      {{"backup", "dir/new.Vel"}, "", "dir/new.Vel", "/dev/ttyS0"},
      {{"backup", "TEL.MON"}, "", "TEL.MON", "/dev/ttyS0"},
      {{"backup", ".VEL"}, "", ".VEL", "/dev/ttyS0"},
      {{"restore", "dir/"}, "restore needs a NAME, not 'dir/'", "", ""},
      {{"backup", "A", "B"}, "unexpected argument 'B'", "", ""},
      {{"devices", "X"}, "unexpected argument 'X'", "", ""},
      {{"backup", "TEL", "--force"}, "unknown option '--force'", "", ""},
      {{"backup", "TEL", "--timeout", "soon"}, "option '--timeout' needs a number of seconds, not 'soon'", "", ""},
      {{"backup", "TEL", "--timeout=-1"}, "option '--timeout' needs a number of seconds, not '-1'", "", ""},
      {{"backup", "TEL", "--bogus"}, "unknown option '--bogus'", "", ""},
      {{"restore", "TEL", "-d"}, "option '-d' needs a value", "", ""},
  };
  for (const Case& c : table) {
    // The arguments joined by blanks, added to each check so that a failure tells which row it
    // came from.
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    const ParsedCommand parsed = parseCommand(c.arguments, "/dev/ttyS0");
    EXPECT_EQ(parsed.problem, c.problem) << shown;
    if (!c.problem.empty()) {
      EXPECT_EQ(parsed.action, ParsedCommand::Action::Refuse) << shown;
      // After a refusal the options are not looked at, which is why those rows leave name and
      // device empty.
      continue;
    }
    EXPECT_EQ(parsed.action, ParsedCommand::Action::Run) << shown;
    EXPECT_EQ(parsed.options.name, c.name) << shown;
    EXPECT_EQ(parsed.options.serialDevice, c.device) << shown;
    EXPECT_EQ(parsed.options.force, c.force) << shown;
    EXPECT_EQ(parsed.options.progress, c.progress) << shown;
    // An absent timeout reads as 0 here, the table's value for no limit. The row "--timeout 0"
    // therefore passes whether the parser leaves the option empty or stores zero seconds.
    EXPECT_EQ(parsed.options.timeout.value_or(std::chrono::seconds{0}).count(), c.timeout) << shown;
  }
}

// --backup keeps the earlier pair; without a control it is "existing".
TEST(CommandOptionsTest, TheBackupOptionNamesHowTheEarlierPairIsKept) {
  // A repeated option takes its last value: "--backup=simple --backup=t" gives Numbered, which
  // also shows that "t" is accepted for it.
  const struct {
    std::vector<std::string> arguments;
    std::optional<KeptCopies> keep;
    std::string problem;  // empty: accepted
  } cases[] = {
      {{"backup", "TEL"}, std::nullopt, ""},
      {{"backup", "TEL", "--backup"}, KeptCopies::Existing, ""},
      {{"backup", "--backup=numbered", "TEL"}, KeptCopies::Numbered, ""},
      {{"backup", "TEL", "--backup=simple"}, KeptCopies::Simple, ""},
      {{"backup", "TEL", "--backup=existing"}, KeptCopies::Existing, ""},
      {{"backup", "TEL", "--backup=simple", "--backup=t"}, KeptCopies::Numbered, ""},
      // A value stands only after "=": here "numbered" is a second NAME.
      {{"backup", "TEL", "--backup", "numbered"}, std::nullopt, "unexpected argument 'numbered'"},
      {{"backup", "TEL", "--backup=off"}, std::nullopt,
       "option '--backup' needs numbered, existing or simple, not 'off'"},
      {{"restore", "TEL", "--backup"}, std::nullopt, "unknown option '--backup'"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    const ParsedCommand parsed = parseCommand(c.arguments, "/dev/ttyS0");
    EXPECT_EQ(parsed.problem, c.problem) << shown;
    // Checked for refused rows too. With "--backup numbered" the option itself was valid, yet the
    // refusal must come back with no kind of copy set.
    EXPECT_EQ(parsed.options.keep, c.keep) << shown;
  }
  // Only the start of the option's entry is matched, so the rest of its help text can change
  // without breaking this test.
  EXPECT_NE(commandUsageText().find("      --backup[=CONTROL]  keep the earlier"), std::string::npos);
}

TEST(CommandOptionsTest, HelpAndTheSubcommandWords) {
  // Help is shown although restore has no NAME here; the missing name must not turn the request
  // into a refusal.
  EXPECT_EQ(parseCommand(std::vector<std::string>{"restore", "-h"}, "/dev/ttyS0").action,
            ParsedCommand::Action::ShowHelp);
  // The second argument comes through unchanged when no "-d" is given, also for devices, which
  // takes no NAME.
  EXPECT_EQ(parseCommand(std::vector<std::string>{"devices"}, "/dev/ttyUSB1").options.serialDevice,
            "/dev/ttyUSB1");
  // Without a device named before the subcommand or after it, none: the
  // command mode chooses one (devices_command.h).
  EXPECT_EQ(parseCommand(std::vector<std::string>{"backup", "TEL"}, "").options.serialDevice, "");
  // A "-d" after the subcommand fills in the device even when the second argument is empty.
  EXPECT_EQ(parseCommand(std::vector<std::string>{"backup", "TEL", "-d", "/dev/ttyS0"}, "").options.serialDevice,
            "/dev/ttyS0");
  // Only the subcommand words themselves count. An option or a plain name such as "TEL" in that
  // place must give false.
  EXPECT_TRUE(isSubcommand("backup"));
  EXPECT_TRUE(isSubcommand("devices"));
  EXPECT_FALSE(isSubcommand("--device"));
  EXPECT_FALSE(isSubcommand("TEL"));
}

}  // namespace
}  // namespace velna
