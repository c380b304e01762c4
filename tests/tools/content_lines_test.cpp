// The content lines of vCard and iCalendar files: unfolding, parameters,
// quoted-printable Shift-JIS, escapes, and the lines that refuse a file.
#include "capture/content_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velna::testing {
namespace {

using tools::ContentLine;
using tools::ContentLineReader;

// The lines of `text`, each "NAME[;P=V,V...]=VALUE" with its line number;
// a refusal as "refused LINE: problem".
std::vector<std::string> read(const std::string& text) {
  ContentLineReader reader(text);
  std::vector<std::string> lines;
  ContentLine line;
  for (;;) {
    const ContentLineReader::Status status = reader.next(line);
    if (status == ContentLineReader::Status::End) return lines;
    if (status == ContentLineReader::Status::Refused) {
      lines.push_back("refused " + std::to_string(reader.problemLine()) + ": " + reader.problem());
      return lines;
    }
    std::string shown = std::to_string(line.line) + " " + line.name;
    for (const tools::ContentParameter& p : line.parameters) {
      shown += ";" + p.name + "=";
      for (std::size_t i = 0; i < p.values.size(); ++i) shown += (i ? "," : "") + p.values[i];
    }
    shown += "=" + line.value;
    if (line.undecodable) shown += " (" + *line.undecodable + ")";
    if (line.cut) shown += " (cut)";
    lines.push_back(shown);
  }
}

struct Case {
  std::string text;
  std::vector<std::string> lines;
};

TEST(ContentLines, ReadsTheGrammarOfVcardAndIcalendar) {
  const std::vector<Case> cases = {
      // Folded lines, CR LF or LF, a blank line between, a group, a BOM.
      {"\xEF\xBB\xBF"
       "BEGIN:VCARD\r\nFN:山田\r\n 太郎\r\n\r\nitem1.TEL;TYPE=cell:090\n\t-1\n",
       {"1 BEGIN=VCARD", "2 FN=山田太郎", "5 TEL;TYPE=cell=090-1"}},
      // Quoted values keep ';' ':' and ','; a list of values.
      {"N;SORT-AS=\"ヤマダ,タロウ\";X-A=\"a;b:c\":山田;太郎;;;\n",
       {"1 N;SORT-AS=ヤマダ,タロウ;X-A=a;b:c=山田;太郎;;;"}},
      // vCard 2.1: bare parameters, quoted-printable Shift-JIS over a soft break.
      {"N;CHARSET=SHIFT_JIS;QUOTED-PRINTABLE:=8E=52=93=63;=\r\n=91=BE=98=59\r\nTEL;CELL;VOICE:"
       "1\r\n",
       {"1 N;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE=山田;太郎",
        "3 TEL;TYPE=CELL;TYPE=VOICE=1"}},
      // Values that cannot be made UTF-8 are said so, not refused.
      {"NOTE;CHARSET=KOI8-R:x\nNOTE:\xFF\xFE\n",
       {"1 NOTE;CHARSET=KOI8-R=x (charset KOI8-R)", "2 NOTE=\xFF\xFE (not UTF-8)"}},
      // Lines that break the grammar stop the reading.
      {"FN:a\nno colon here\nFN:b\n",
       {"1 FN=a", "refused 2: no ':' after the name and parameters"}},
      {":value\n", {"refused 1: a content line starts with its name"}},
      {"N;X=\"open:value\n", {"refused 1: a quoted parameter value is not closed"}},
      {"N;=x:value\n", {"refused 1: a parameter without a name"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.lines) << c.text;
}

TEST(ContentLines, ALineKeepsItsFirst64KiBAndIsMarkedCut) {
  std::string text = "PHOTO;ENCODING=b:";
  for (int i = 0; i < 5000; ++i) text += "\r\n " + std::string(70, 'A');
  text += "\r\nFN:after\r\n";
  ContentLineReader reader(text);
  ContentLine line;
  ASSERT_EQ(reader.next(line), ContentLineReader::Status::Line);
  EXPECT_TRUE(line.cut);
  EXPECT_EQ(line.value.size(),
            tools::kLongestContentLine - std::string("PHOTO;ENCODING=b:").size());
  ASSERT_EQ(reader.next(line), ContentLineReader::Status::Line);
  EXPECT_EQ(line.value, "after");
  EXPECT_EQ(line.line, 5002);
}

TEST(ContentLines, ACutQuotedPrintableLineGoesOnOnlyWhileItsLinesEndWithEquals) {
  std::string text = "NOTE;ENCODING=QUOTED-PRINTABLE:";
  for (int i = 0; i < 2000; ++i) text += std::string(70, 'A') + "=\r\n";
  text += "B\r\nFN:after\r\n";
  ContentLineReader reader(text);
  ContentLine line;
  ASSERT_EQ(reader.next(line), ContentLineReader::Status::Line);
  EXPECT_TRUE(line.cut);
  ASSERT_EQ(reader.next(line), ContentLineReader::Status::Line);
  EXPECT_EQ(line.name, "FN");
  EXPECT_EQ(line.line, 2002);
}

TEST(ContentLines, PartsAndEscapes) {
  EXPECT_EQ(tools::valueParts("山田;太郎;;;", ';'),
            (std::vector<std::string>{"山田", "太郎", "", "", ""}));
  EXPECT_EQ(tools::valueParts("a\\;b;c\\,d,e", ';'), (std::vector<std::string>{"a;b", "c,d,e"}));
  EXPECT_EQ(tools::valueParts("end\\", ';'), (std::vector<std::string>{"end\\"}));
  EXPECT_EQ(tools::unescapedText("一行\\n二行\\\\\\x"), "一行\n二行\\\\x");
}

}  // namespace
}  // namespace velna::testing
