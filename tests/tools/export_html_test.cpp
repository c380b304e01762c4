// The HTML export: text escaped for HTML, user-defined characters read from
// their code and pattern and drawn dot by dot, marked and unfinished items
// and blocks outside the mode table shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backup/mode_table.h"
#include "capture/export_html.h"
#include "capture/export_writer.h"
#include "support/fakes.h"
#include "support/utf8_points.h"

namespace velna::testing {
namespace {

using tools::CharacterRows;

// Short names for the field kinds, so that the tables of cases below stay readable.
constexpr FieldKind kKanji = FieldKind::Kanji;
constexpr FieldKind kReading = FieldKind::Reading;
constexpr FieldKind kSingle = FieldKind::SingleByte;

// The page an HtmlExport writes for the events `feed` hands it.
std::string page(const std::function<void(tools::ExportSink&)>& feed,
                 std::string_view title = "T.VEL") {
  // The file system is declared outside the inner scope because the page is read back from it
  // after the export and the writer are gone. The title is handed through as it is, so a test can
  // put hostile text there.
  MemoryFileSystem files;
  Opened<OutputFile> out = files.create("OUT");
  {
    tools::ExportWriter writer(*out.file);
    tools::HtmlExport html(writer, title);
    feed(html);
    // A feed hands over events and nothing else; finish is called here, once, after the last event
    // and before the writer is closed. The closing tags that the tests expect at the page's end
    // come without any event for them.
    html.finish();
    // A result that tests true counts as a failed close. The expectation does not stop the
    // function, so the page is still returned and shown by the test that asked for it.
    EXPECT_FALSE(writer.close(false));
  }
  return files.content("OUT");
}

// The members of the field not set here keep their defaults. The field is a local, so it lives no
// longer than the call that hands it over.
void field(tools::ExportSink& sink, FieldKind kind, std::string text) {
  tools::ExportField f;
  f.kind = kind;
  f.text = std::move(text);
  sink.field(f);
}

// One item of `fields` in a block of `mode`.
std::string pageOfItem(OrganizerMode mode,
                       const std::vector<std::pair<FieldKind, std::string>>& fields,
                       bool marked = false) {
  // The events come in the order a sink expects: the block, its fields, then the item's end. No
  // event closes the block; finish has to do that.
  return page([&](tools::ExportSink& sink) {
    sink.block({mode, "00", {}});
    for (const auto& [kind, text] : fields) field(sink, kind, text);
    sink.itemEnd({marked, {}});
  });
}

// A plain substring search: the expected markup must match byte for byte, with its attribute order
// and line feeds.
bool holds(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The first control character of the page other than LF, or a UTF-8 fault;
// empty when there is none.
std::string controlFault(const std::string& text) {
  // The text is decoded before the check because the range 0x80 to 0x9F means code points here.
  // Among the raw bytes it would also hit ordinary Japanese text: あ is E3 81 82 in UTF-8.
  const Utf8Points decoded = utf8Points(text);
  if (decoded.fault) return *decoded.fault;
  for (const char32_t c : decoded.points) {
    // Tab and CR count as faults too, as does DEL (0x7F). The code is told in decimal, so an ESC
    // gives "control character 27".
    if (c != '\n' && (c < 0x20 || (c >= 0x7F && c <= 0x9F))) {
      return "control character " + std::to_string(static_cast<unsigned>(c));
    }
  }
  return {};
}

TEST(HtmlExport, EscapesTheFiveCharactersOfHtmlMarkup) {
  // The fourth case holds an entity already: its ampersand is escaped again, so the reader sees
  // the text as it was stored. The last one shows that half-width kana and signs outside ASCII
  // pass unchanged.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a<b>c", "a&lt;b&gt;c"},
      {"A&B", "A&amp;B"},
      {R"("x" 'y')", "&quot;x&quot; &#39;y&#39;"},
      {"&amp;", "&amp;amp;"},
      {"山田 ﾀﾛｳ ℡", "山田 ﾀﾛｳ ℡"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(tools::htmlEscaped(text), escaped) << text;
}

TEST(HtmlExport, ReadsAUserDefinedCharacterFromItsCodeAndSixteenRows) {
  // Sixteen rows of four hex digits are 64 digits: 4 for row 0, 56 zeros for rows 1 to 14, 4 for
  // row 15. The lower-case digits must be read as well.
  const std::string frame = "8001" + std::string(56, '0') + "ffff";
  // The braces set all rows to zero, which the comparison needs for the fourteen rows not named
  // below.
  CharacterRows framed{};
  framed[0] = 0x8001;
  framed[15] = 0xFFFF;
  struct Case {
    std::string_view name;
    std::vector<tools::ItemField> fields;
    std::optional<CharacterRows> rows;
  };
  // The refused cases are small changes of the first. The one with "G" keeps the length of 64, so
  // a check of the length alone would let it through.
  const Case cases[] = {
      {"code and pattern", {{kSingle, "01"}, {kSingle, frame}}, framed},
      {"a pattern one digit short", {{kSingle, "01"}, {kSingle, frame.substr(1)}}, std::nullopt},
      {"a pattern with a non-digit", {{kSingle, "01"}, {kSingle, "G" + frame.substr(1)}},
       std::nullopt},
      {"no code", {{kSingle, frame}}, std::nullopt},
      {"an empty code", {{kSingle, ""}, {kSingle, frame}}, std::nullopt},
      {"a third field", {{kSingle, "01"}, {kSingle, frame}, {kSingle, "01"}}, std::nullopt},
      {"a double-byte pattern", {{kSingle, "01"}, {kKanji, frame}}, std::nullopt},
  };
  for (const Case& c : cases) {
    tools::ExportItem item;
    item.mode = OrganizerMode::UserCharacters;
    item.fields = c.fields;
    // Optionals are compared, so where no rows are expected a result of all-zero rows would fail
    // too.
    EXPECT_EQ(tools::userCharacterDots(item), c.rows) << c.name;
  }
}

TEST(HtmlExport, DrawsEachSetDotAsASquareAtItsColumnAndRow) {
  // Row 0 with its outer dots, row 2 with the dot right of the middle.
  const std::string pattern = "8001" "0000" "0080" + std::string(52, '0');
  // The highest bit of a row is its left column, so x is 15 minus the bit's number. 8001 has bits
  // 15 and 0, giving x 0 and 15; 0080 has bit 7, giving x 8. The twelve digits written out and the
  // 52 zeros make the 64 of a pattern.
  const std::string html = pageOfItem(OrganizerMode::UserCharacters,
                                      {{kSingle, "05"}, {kSingle, pattern}});
  std::vector<std::string> dots;
  for (std::size_t at = html.find("<rect class=\"dot\""); at != std::string::npos;
       at = html.find("<rect class=\"dot\"", at + 1)) {
    // Each piece runs from its tag's start through the closing "/>", hence the 2 added. The whole
    // tags are compared as a list, which also fixes their order: row by row, left to right.
    dots.push_back(html.substr(at, html.find("/>", at) + 2 - at));
  }
  EXPECT_EQ(dots, (std::vector<std::string>{
                      R"(<rect class="dot" x="0" y="0" width="1" height="1"/>)",
                      R"(<rect class="dot" x="15" y="0" width="1" height="1"/>)",
                      R"(<rect class="dot" x="8" y="2" width="1" height="1"/>)"}));
  // The view is 16 units wide and high, so a square of width 1 is one dot of the pattern.
  EXPECT_TRUE(holds(html, R"(viewBox="0 0 16 16")")) << html;
  EXPECT_TRUE(holds(html, "aria-label=\"外字 05\"")) << html;
}

TEST(HtmlExport, ShowsACharacterOutsideTheLayoutAsHex) {
  // Three characters are no pattern of 64 digits, so the item falls back to the bytes of its
  // fields, one line a field: "0A<" becomes 30 41 3C. The "<" reaches the page as digits.
  const std::string html =
      pageOfItem(OrganizerMode::UserCharacters, {{kSingle, "01"}, {kSingle, "0A<"}});
  EXPECT_FALSE(holds(html, "<svg")) << html;
  EXPECT_TRUE(holds(html, "<pre class=\"hex\">30 31\n30 41 3C</pre>")) << html;
}

TEST(HtmlExport, EscapesHostileTextInEveryBlockAndTheTitle) {
  // One string with markup, both kinds of quotes, an ampersand and an ESC, so a single pass tries
  // every replacement. The ESC must come out as the four visible characters \x1B, with the "[2J"
  // after it left as text.
  const std::string hostile = "<script>alert('x')</script> & \"q\" \x1B[2J";
  const std::string shown =
      "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot; \\x1B[2J";
  for (const OrganizerMode mode :
       {OrganizerMode::Telephone, OrganizerMode::Memo, OrganizerMode::PrivateDictionary,
        OrganizerMode::UserCharacters, OrganizerMode::Schedule, OrganizerMode::BusinessCards,
        OrganizerMode::Calendar}) {
    const std::string html = page(
        [&](tools::ExportSink& sink) {
          sink.block({mode, "00", {}});
          // The same text goes in as all three kinds, since a table may put a kanji, a reading and
          // a single-byte field into different cells.
          field(sink, kKanji, hostile);
          field(sink, kReading, hostile);
          field(sink, kSingle, hostile);
          sink.itemEnd({});
        },
        hostile);
    const std::string name(modeName(mode));
    EXPECT_FALSE(holds(html, "<script")) << name << ": " << html;
    EXPECT_EQ(controlFault(html), "") << name;
    EXPECT_TRUE(holds(html, "<title>VELNA 電子手帳のデータ: " + shown + "</title>")) << name;
    // Three fields are not a code and a pattern, so this block shows them as hex and the escaped
    // text does not appear in it.
    if (mode != OrganizerMode::UserCharacters) {
      // The brackets around the text require that it fills an element alone, with nothing added
      // before or after it.
      EXPECT_TRUE(holds(html, ">" + shown + "<")) << name << ": " << html;
    }
  }
}

TEST(HtmlExport, MarksMarkedItemsAndTellsWhatAnItemLacks) {
  const std::string html = page([](tools::ExportSink& sink) {
    // A field may come before any block; it gets a section of its own, and its item is numbered
    // and marked like others.
    field(sink, kSingle, "before any block");
    sink.itemEnd({true, {}});
    // The block ends without an item when the next one begins, which is what brings out its note.
    sink.block({OrganizerMode::Telephone, "00", {}});
    // Without a mode the heading falls back to the block's code, which comes from the capture and
    // so must be escaped: "7<" is shown as 7&lt;.
    sink.block({std::nullopt, "7<", {}});
    field(sink, kKanji, "unfinished");
    // The damage arrives while an item is still open. The item must be written out as unfinished
    // first, and the damage told after it, last in the body.
    sink.damage({42, "checksum-error", "a checksum <wrong>"});
  });
  EXPECT_TRUE(holds(html, "<section class=\"block other\">\n<h2>ブロックの外の項目</h2>\n"
                          "<article class=\"item marked\"><h3>1<span class=\"mark\" "
                          "title=\"マーク付\">★</span></h3><p>before any block</p></article>"))
      << html;
  EXPECT_TRUE(holds(html, "<section class=\"block telephone\">\n<h2>電話帳</h2>\n"
                          "<p class=\"note\">（項目はありません）</p>\n</section>"))
      << html;
  // The number is 1 again here, after the item 1 outside the blocks: items are counted anew in
  // each block.
  EXPECT_TRUE(holds(html, "<h2>モード 7&lt;</h2>\n<article class=\"item unfinished\"><h3>1</h3>"
                          "<p>unfinished</p><div class=\"note\">（項目の終わりがありません）</div>"))
      << html;
  EXPECT_TRUE(holds(html, "<p class=\"damage\">キャプチャは 42 バイト目で壊れています: "
                          "a checksum &lt;wrong&gt; (checksum-error)</p>\n</body>\n</html>\n"))
      << html;
}

TEST(HtmlExport, TablesTakeNameReadingAndCompanyAndLeaveTheRestInOrder) {
  // The first kanji field is the name, the first reading the reading and the second kanji field
  // the company, wherever they stand among the others. What is left keeps its order in the last
  // cell: the number, the address, the second reading.
  const std::string html = pageOfItem(OrganizerMode::BusinessCards,
                                      {{kKanji, "中村"},
                                       {kSingle, "03-1"},
                                       {kReading, "ﾅｶﾑﾗ"},
                                       {kKanji, "ヴェルナ電機"},
                                       {kKanji, "千代田区"},
                                       {kReading, "ｾｶﾝﾄﾞ"}},
                                      true);
  EXPECT_TRUE(holds(html, "<tr class=\"item marked\"><td class=\"number\">1<span class=\"mark\" "
                          "title=\"マーク付\">★</span></td><td>中村</td><td>ﾅｶﾑﾗ</td>"
                          "<td>ヴェルナ電機</td><td><div>03-1</div><div>千代田区</div>"
                          "<div>ｾｶﾝﾄﾞ</div></td></tr>"))
      << html;
}

// The item numbers of a page's table rows, in the page's order; 0 for a
// note row; header rows left out.
std::vector<long> rowNumbers(const std::string& html) {
  std::vector<long> numbers;
  for (std::size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1)) {
    // A header row is known by its first cell following the row's tag directly.
    if (html.compare(at, 7, "<tr><th") == 0) continue;
    const std::size_t cell = html.find("<td", at);
    if (cell == std::string::npos) break;
    // The 19 is the length of the tag compared. A row whose first cell is another one is the note
    // row, and 0 can stand for it because items count from 1.
    if (html.compare(cell, 19, "<td class=\"number\">") != 0) {
      numbers.push_back(0);
      continue;
    }
    // The conversion stops at the first character that is no digit, so a mark's span behind the
    // number does no harm.
    numbers.push_back(std::stol(html.substr(cell + 19)));
  }
  return numbers;
}

TEST(HtmlExport, SortsTheScheduleByDateAndLeavesItemsWithoutOneLast) {
  // Item 3 has no year of its own and follows an item without a date, so the year 1997 must carry
  // over from item 1. Items 3 and 6 are equal, to show that equal times keep their order.
  const std::vector<std::string> items = {"1997/5/3", "いつか", "4月8日 10:00", "1997年04月08日 09:00",
                                          "1997/4/8", "4月8日 10:00"};
  const std::string html = page([&](tools::ExportSink& sink) {
    sink.block({OrganizerMode::Schedule, "40", {}});
    for (const std::string& text : items) {
      field(sink, kSingle, text);
      field(sink, kKanji, "予定");
      sink.itemEnd({});
    }
  });
  // The whole day first on its day; the two at 10:00 in their order.
  EXPECT_EQ(rowNumbers(html), (std::vector<long>{5, 4, 3, 6, 1, 2})) << html;
  // The date column holds the date as read, with a note that its year was taken over; the field's
  // own text stays in the last cell.
  EXPECT_TRUE(holds(html, "<td class=\"number\">3</td><td class=\"date\"><time datetime=\"1997-04-08T10:00\">"
                          "1997-04-08 10:00</time><div class=\"note\">（年は前の項目から）</div>"
                          "</td><td><div>4月8日 10:00</div><div>予定</div></td></tr>"))
      << html;
  EXPECT_TRUE(holds(html, "<td class=\"number\">2</td><td class=\"date\"><div class=\"note\">（日付なし）</div>"
                          "</td><td><div>いつか</div>"))
      << html;
  // A whole day gives a datetime without a time, not one of midnight.
  EXPECT_TRUE(holds(html, "<td class=\"number\">5</td><td class=\"date\"><time datetime=\"1997-04-08\">"
                          "1997-04-08</time></td>"))
      << html;
}

TEST(HtmlExport, WritesTheScheduleRowsPastTheSortingBoundInTheirOrder) {
  // Each item a year earlier than the one before, and far wider than any
  // organizer's, so that a few dozen pass the bound.
  const std::string wide(255, 'A');
  constexpr long kItems = 100;
  const std::string html = page([&](tools::ExportSink& sink) {
    sink.block({OrganizerMode::Schedule, "40", {}});
    for (long i = 1; i <= kItems; ++i) {
      // The years run from 2099 down to 2000, so sorting by date reverses the items while leaving
      // them alone keeps them ascending. The two parts of the table can thus be told apart by
      // their numbers.
      field(sink, kSingle, std::to_string(2100 - i) + "/1/1");
      // Starts at 1 because the date has taken the item's first field; the rest fill it up to its
      // limit.
      for (std::size_t f = 1; f < tools::kItemFields; ++f) field(sink, kSingle, wide);
      sink.itemEnd({});
    }
  });
  const std::vector<long> numbers = rowNumbers(html);
  // The note row stands between the sorted rows and the later ones, and rowNumbers gives it as 0.
  const auto note = std::find(numbers.begin(), numbers.end(), 0);
  // Must stop the test here: without a note row, note + 1 below would step past the end.
  ASSERT_NE(note, numbers.end());
  const std::vector<long> sorted(numbers.begin(), note);
  const std::vector<long> after(note + 1, numbers.end());
  // With fewer than two sorted rows the check of their order would hold for any order.
  ASSERT_GT(sorted.size(), 1u);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(sorted.size() + after.size(), static_cast<std::size_t>(kItems));
  // Read backwards the numbers must ascend: three held rows would be 3, 2, 1. Together with the
  // check of the first later row this shows that the sorted rows are the first items of the block.
  EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend())) << "held rows by date";
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end())) << "later rows in their order";
  EXPECT_EQ(after.front(), static_cast<long>(sorted.size()) + 1);
}

}  // namespace
}  // namespace velna::testing
