/*
 * Checks how a command line is sorted into options, operands and a request, and the wording of the
 * help, version and refusal texts. Most rows run through one table: parseArguments gets the words,
 * the option table and an operand order, and its result is flattened into bracketed strings that
 * are compared whole. Arguments are judged from left to right, so the first one that asks for help
 * or the version, or that is wrong, settles the request.
 */
#include "base/argument_convention.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace velna {
namespace {

// A zero letter means the option has only its long name, and an empty value name makes it a flag.
// "utf8" and "update" share their first letter so that "--u" is ambiguous, while "--ou" can only
// be "output".
constexpr std::array<OptionSpec, 3> kTable = {{
    {"output", 'o', "FILE", "write to FILE"},
    {"utf8", 0, {}, "in UTF-8"},
    {"update", 'u', {}, "only newer"},
}};

// The brackets keep word borders visible: "[A][B]" differs from "[A B]".
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += "[" + word + "]";
  return text;
}

// Options appear under their long name even if given by letter: "-oX" gives "[output=X]", and a
// flag gives "[utf8=]".
std::string optionsOf(const ParsedArguments& parsed) {
  std::string text;
  for (const GivenOption& option : parsed.options) {
    text += "[" + std::string(option.name) + "=" + option.value + "]";
  }
  return text;
}

struct Case {
  std::vector<std::string> arguments;
  OperandOrder order;
  ArgumentsRequest request;
  std::string options;   // name=value of each, in order
  std::string operands;  // each in brackets
  bool endMarked;
  std::string problem;
};

TEST(ArgumentConventionTest, Table) {
  using enum ArgumentsRequest;
  using enum OperandOrder;
  // A value is taken whatever it looks like, so in "-o -- A" the "--" is the value and marks no
  // end. A lone "-" is an operand. With StopAtFirst the first operand ends the options, so "-o"
  // after "list" stays an operand. Problems name the option without its "=value" and show control
  // characters as \x1B, so they cannot act on a terminal.
  const std::vector<Case> table = {
      {{"A", "-o", "X", "B"}, Anywhere, Run, "[output=X]", "[A][B]", false, ""},
      {{"A", "--output=X", "--utf8"}, Anywhere, Run, "[output=X][utf8=]", "[A]", false, ""},
      {{"-oX", "-u", "-", "B"}, Anywhere, Run, "[output=X][update=]", "[-][B]", false, ""},
      {{"--ou", "X"}, Anywhere, Run, "[output=X]", "", false, ""},
      {{"-o", "--", "A"}, Anywhere, Run, "[output=--]", "[A]", false, ""},
      {{"A", "--", "-o", "B"}, Anywhere, Run, "", "[A][-o][B]", true, ""},
      {{"--"}, Anywhere, Run, "", "", true, ""},
      {{"-u", "list", "-o", "X"}, StopAtFirst, Run, "[update=]", "[list][-o][X]", false, ""},
      {{"-u", "--", "cmd", "-u"}, StopAtFirst, Run, "[update=]", "[cmd][-u]", true, ""},
      {{"A", "-h", "--bogus"}, Anywhere, Help, "", "[A]", false, ""},
      {{"--version", "--bogus"}, Anywhere, Version, "", "", false, ""},
      {{"--bogus=1", "-h"}, Anywhere, Refuse, "", "", false, "unknown option '--bogus'"},
      {{"--u"}, Anywhere, Refuse, "", "", false, "ambiguous option '--u'"},
      {{"-x"}, Anywhere, Refuse, "", "", false, "unknown option '-x'"},
      {{"-\x1b"}, Anywhere, Refuse, "", "", false, "unknown option '-\\x1B'"},
      {{"--\x1b]0;x\x07"}, Anywhere, Refuse, "", "", false, "unknown option '--\\x1B]0;x\\x07'"},
      {{"A", "-o"}, Anywhere, Refuse, "", "[A]", false, "option '-o' needs a value"},
      {{"--output"}, Anywhere, Refuse, "", "", false, "option '--output' needs a value"},
      {{"--utf8=yes"}, Anywhere, Refuse, "", "", false, "option '--utf8' takes no value"},
      {{"--update=1"}, Anywhere, Refuse, "", "", false, "option '--update' takes no value"},
  };
  for (const Case& c : table) {
    const ParsedArguments parsed = parseArguments(c.arguments, kTable, c.order);
    const std::string shown = joined(c.arguments);
    EXPECT_EQ(parsed.request, c.request) << shown;
    EXPECT_EQ(parsed.problem, c.problem) << shown;
    // Options, operands and the end mark are compared for Run alone; the request and the problem
    // are compared in every row.
    if (c.request != Run) continue;
    EXPECT_EQ(optionsOf(parsed), c.options) << shown;
    EXPECT_EQ(joined(parsed.operands), c.operands) << shown;
    EXPECT_EQ(parsed.endMarked, c.endMarked) << shown;
  }
}

TEST(ArgumentConventionTest, LastValueCountsAndHasSeesFlags) {
  const ParsedArguments parsed =
      parseArguments(std::vector<std::string>{"-o", "A", "--utf8", "--output", "B"}, kTable);
  // "-o" and "--output" are the same option, so the later B wins over A.
  EXPECT_EQ(parsed.last("output"), "B");
  EXPECT_TRUE(parsed.has("utf8"));
  EXPECT_FALSE(parsed.has("update"));
  // An option that was not given has no value at all, which differs from an empty one.
  EXPECT_EQ(parsed.last("update"), std::nullopt);
}

TEST(ArgumentConventionTest, HelpLinesAreAlignedAndContinued) {
  // The widest entry, "  -d, --device PATH", sets the column for all descriptions, and a line
  // break in a description continues at that column. The help and version lines are added by
  // optionsHelp itself.
  constexpr std::array<OptionSpec, 2> options = {{
      {"device", 'd', "PATH", "the serial device\n(default /dev/ttyS0)"},
      {"quiet", 0, {}, "say less"},
  }};
  EXPECT_EQ(optionsHelp(options),
            "  -d, --device PATH  the serial device\n"
            "                     (default /dev/ttyS0)\n"
            "      --quiet        say less\n"
            "  -h, --help         show this text\n"
            "      --version      show the version\n");
}

TEST(ArgumentConventionTest, VersionAndRefusalShapes) {
  // The version number is part of the expected text, so a new version has to change it here too.
  EXPECT_EQ(versionLine("velna-capture"), "velna-capture 2.12\n");
  EXPECT_EQ(refusalText("velna", "unknown option '-x'"),
            "velna: unknown option '-x'\nTry 'velna --help' for more information.\n");
}

}  // namespace
}  // namespace velna
