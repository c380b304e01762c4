#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/text/texts.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;

// What the screen holds for each piece of the menu's dialogue.
std::string titleLine() {
  return "<CLS>" + std::string(texts::kTitle) + std::string(texts::kVersion) + "\r\n";
}
std::string menuLines() {
  return std::string(texts::kMenuLine1) + "\r\n" + std::string(texts::kMenuLine2) + "\r\n" +
         std::string(texts::kMenuLine3) + "\r\n";
}
std::string answered(const std::string& answer) {
  return std::string(texts::kMenuPrompt) + answer + "\r\n";
}
const std::string kRedo = "\r\nRedo from start\r\n";
// What each transfer action shows before it returns.
const std::string kActionShows = "END\r\n";

class MainMenuTest : public ::testing::Test {
 protected:
  // Types the answers, runs the menu until the program ends and returns the
  // exit status.
  int run(const std::vector<std::string>& answers) {
    for (const std::string& answer : answers) h.console.typeLine(answer);
    MainMenu menu(h.console, h.end, action("backup"), action("restore"));
    const std::optional<int> status = h.runUntilExit([&] { menu.run(); });
    EXPECT_TRUE(status.has_value()) << "the menu returned";
    return status.value_or(-1);
  }
  MainMenu::Action action(const std::string& name) {
    return [this, name] {
      actions.push_back(name);
      h.console.write(kActionShows);
      if (duringAction) duringAction();
    };
  }
  void expectScreen(const std::string& expected) const {
    EXPECT_EQ(h.console.screen(), expected)
        << "shown:    " << hexDump(h.console.screen()) << "\nexpected: " << hexDump(expected);
  }

  Harness h;
  std::vector<std::string> actions;
  std::function<void()> duringAction;
};

TEST_F(MainMenuTest, StartShowsTitleMenuAndPromptAndThreeEndsAtOnce) {
  EXPECT_EQ(run({"3"}), 0);
  expectScreen(titleLine() + menuLines() + answered("3"));
  EXPECT_TRUE(actions.empty());
}

TEST_F(MainMenuTest, ScreenBytesAreTheFixedTexts) {
  EXPECT_EQ(run({"3"}), 0);
  expectScreen(
      "<CLS>"
      "***** \x82\x75\x82\x64\x82\x6B\x82\x6D\x82\x60\x93\x64\x8E\x71\x8E\xE8\x92\xA0"
      "  \x83\x66\x81\x5B\x83\x5E\x93\x5D\x91\x97  \x83\x56\x83\x58\x83\x65\x83\x80 ***** "
      "2.12\r\n"
      "    \x82\x50\x81\x44\x83\x6F\x83\x62\x83\x4E\x83\x41\x83\x62\x83\x76\x81\x69\x93\x64"
      "\x8E\x71\x8E\xE8\x92\xA0\x81\x7C\x81\x7C\x81\x84\x83\x70\x83\x5C\x83\x52\x83\x93\x81\x6A\r\n"
      "    \x82\x51\x81\x44\x83\x8A\x83\x58\x83\x67\x83\x41\x81\x40\x81\x40\x81\x69\x83\x70"
      "\x83\x5C\x83\x52\x83\x93\x81\x7C\x81\x7C\x81\x84\x93\x64\x8E\x71\x8E\xE8\x92\xA0\x81\x6A\r\n"
      "    \x82\x52\x81\x44\x8F\x49\x81\x40\x97\xB9\r\n"
      "\x94\xD4\x8D\x86==> 3\r\n");
  EXPECT_EQ(texts::kTitle.size(), 53U);
}

TEST_F(MainMenuTest, TransfersReturnToTheClearedTitleScreen) {
  EXPECT_EQ(run({"1", "2", "3"}), 0);
  EXPECT_EQ(actions, (std::vector<std::string>{"backup", "restore"}));
  const std::string start = titleLine() + menuLines();
  expectScreen(start + answered("1") + kActionShows + start + answered("2") + kActionShows +
               start + answered("3"));
}

TEST_F(MainMenuTest, BreakAtThePromptShowsBreakAfterIt) {
  h.console.onReadLine = [this] { h.stops.request(StopRequest::Break); };
  EXPECT_EQ(run({"1"}), 0);
  expectScreen(titleLine() + menuLines() + std::string(texts::kMenuPrompt) + "*Break*");
  EXPECT_TRUE(actions.empty());
}

TEST_F(MainMenuTest, BreakDuringATransferIsHonouredBeforeTheScreenIsCleared) {
  duringAction = [this] { h.stops.request(StopRequest::Break); };
  EXPECT_EQ(run({"2", "3"}), 0);
  expectScreen(titleLine() + menuLines() + answered("2") + kActionShows + "*Break*");
  EXPECT_EQ(h.console.linesLeft(), 1U);
}

TEST_F(MainMenuTest, ExhaustedInputEndsWithTheReport) {
  EXPECT_EQ(run({"0"}), 0);
  expectScreen(titleLine() + menuLines() + answered("0") + menuLines() +
               std::string(texts::kMenuPrompt) + "\r\nInput past end of file\r\n");
}

// One answer followed by 3, and what the screen and the actions show.
struct AnswerCase {
  std::string answer;
  std::vector<std::string> actions;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << "answer \"" << c.answer << '"'; }

class MenuAnswerTest : public MainMenuTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MenuAnswerTest, AnswerThenThree) {
  const AnswerCase& c = GetParam();
  EXPECT_EQ(run({c.answer, "3"}), 0);
  EXPECT_EQ(actions, c.actions);
  std::string expected = titleLine() + menuLines() + answered(c.answer);
  if (c.actions.empty()) {
    // Out of range: the menu lines and the prompt again, no title, no clearing.
    expected += menuLines();
  } else {
    expected += kActionShows + titleLine() + menuLines();
  }
  expectScreen(expected + answered("3"));
}

// A test name that shows the answer: "2.0" is 2p0, "+2" plus2, "" empty.
std::string answerName(const std::string& answer) {
  if (answer.empty()) return "empty";
  std::string name;
  for (const char c : answer) {
    switch (c) {
      case '.': name += "p"; break;
      case '+': name += "plus"; break;
      case '-': name += "minus"; break;
      case ',': name += "comma"; break;
      case ' ': name += "blank"; break;
      default: name += c;
    }
  }
  return name;
}
std::string caseName(const ::testing::TestParamInfo<AnswerCase>& info) {
  return answerName(info.param.answer);
}

// "1E300" fits a 64-bit value but not a 32-bit one: it must not end the
// program, and it is out of range. The typed decimal is rounded once, to
// the nearest 32-bit value: 3.000000119209289550781250001 lies just above
// halfway from 3 to the next float and 0.9999999701976776123046874999 just
// below halfway from the float under 1 to 1 (through a 64-bit value, both
// would land on that halfway point and become 3 and 1).
INSTANTIATE_TEST_SUITE_P(OutOfRange, MenuAnswerTest,
                         ::testing::Values(AnswerCase{"", {}}, AnswerCase{"   ", {}},
                                           AnswerCase{"0", {}}, AnswerCase{"4", {}},
                                           AnswerCase{"3.5", {}}, AnswerCase{"-1", {}},
                                           AnswerCase{"1 5", {}}, AnswerCase{"0.99", {}},
                                           AnswerCase{"3.0000003", {}},
                                           AnswerCase{"1E300", {}},
                                           AnswerCase{"3.000000119209289550781250001", {}},
                                           AnswerCase{"0.9999999701976776123046874999", {}}),
                         caseName);
// 2.00000001 rounds to exactly 2 as a 32-bit value.
INSTANTIATE_TEST_SUITE_P(Restore, MenuAnswerTest,
                         ::testing::Values(AnswerCase{"2", {"restore"}},
                                           AnswerCase{"2.0", {"restore"}},
                                           AnswerCase{"+2", {"restore"}},
                                           AnswerCase{"20E-1", {"restore"}},
                                           AnswerCase{"2.00000001", {"restore"}}),
                         caseName);
// 2.9999999 and 1.00000001 round to 3 and 1: the first ends, the second backs
// up. 2.000000119209289550781250001 rounds once to the float above 2 (through
// a 64-bit value it would become 2, a restore).
INSTANTIATE_TEST_SUITE_P(Backup, MenuAnswerTest,
                         ::testing::Values(AnswerCase{"1", {"backup"}},
                                           AnswerCase{"1.5", {"backup"}},
                                           AnswerCase{"2.5", {"backup"}},
                                           AnswerCase{"2.99", {"backup"}},
                                           AnswerCase{"1.00000001", {"backup"}},
                                           AnswerCase{"2.000000119209289550781250001",
                                                      {"backup"}}),
                         caseName);

class NotANumberTest : public MainMenuTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(NotANumberTest, RedoFromStartThenOnlyThePrompt) {
  EXPECT_EQ(run({GetParam(), "3"}), 0);
  EXPECT_TRUE(actions.empty());
  expectScreen(titleLine() + menuLines() + answered(GetParam()) + kRedo + answered("3"));
}

INSTANTIATE_TEST_SUITE_P(Menu, NotANumberTest, ::testing::Values("abc", "2x", "1,2", "3 x"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return answerName(info.param);
                         });

TEST_F(MainMenuTest, NearlyThreeRoundsToThreeAndEnds) {
  EXPECT_EQ(run({"2.99999999"}), 0);
  EXPECT_TRUE(actions.empty());
  expectScreen(titleLine() + menuLines() + answered("2.99999999"));
}

}  // namespace
}  // namespace velna
