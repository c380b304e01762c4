// One block's exports: the column each field of an item takes, the CSV of
// one block (its header, its rows, the schedule's dates), the CSV in CP932
// with its refusals, and the JSON events of one block.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/export_columns.h"
#include "capture/export_csv.h"
#include "capture/export_json.h"
#include "capture/export_writer.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

using tools::Column;
using tools::CsvEncoding;
using M = OrganizerMode;

constexpr FieldKind kKanji = FieldKind::Kanji;
constexpr FieldKind kReading = FieldKind::Reading;
constexpr FieldKind kSingle = FieldKind::SingleByte;

using Fields = std::vector<std::pair<FieldKind, std::string>>;

// One chooser takes the whole item in order, because the column of a field depends on the fields
// before it as well as on its own text. A new chooser for each call keeps one case from shifting
// the next.
std::vector<std::string> chosen(std::optional<M> mode, const Fields& fields) {
  tools::ColumnChooser chooser(mode);
  std::vector<std::string> names;
  for (const auto& [kind, text] : fields) names.emplace_back(tools::columnName(chooser.next(kind, text)));
  return names;
}

TEST(ExportColumns, AFieldTakesItsColumnByBlockKindPlaceAndHowItBegins) {
  struct Case {
    std::optional<M> mode;
    Fields fields;
    std::vector<std::string> columns;
  };
  // In the telephone case the Kanji fields go three ways: the first is the name, the one after
  // 〒180-0004 the address, the next a note. " +81-3" counts as a number despite its leading blank,
  // "B2F" falls to a note, and so does a second reading, since the reading column is already
  // taken.
  const Case cases[] = {
      {M::Telephone,
       {{kKanji, "山田太郎"}, {kReading, "ﾔﾏﾀﾞ"}, {kSingle, "03-3211-4567"}, {kSingle, "℡090-1"},
        {kSingle, "〒180-0004"}, {kKanji, "武蔵野市"}, {kKanji, "友人"}, {kSingle, "FAX03-1"},
        {kSingle, "(03)1234"}, {kSingle, " +81-3"}, {kSingle, "TEL 03"}, {kSingle, "B2F"},
        {kReading, "ﾄﾓ"}},
       {"name", "reading", "number", "telephone", "postal code", "address", "note", "fax", "number",
        "number", "telephone", "note", "note"}},
      // A card's company line stands after its name, not after its postal code.
      {M::BusinessCards,
       {{kKanji, "中村"}, {kReading, "ﾅｶﾑﾗ"}, {kKanji, "株式会社　部長"}, {kSingle, "〒101 ℡03"},
        {kKanji, "千代田区"}, {kKanji, "備考"}},
       {"name", "reading", "company and title", "postal code", "address", "note"}},
      {M::BusinessCards,
       {{kKanji, "中村"}, {kSingle, "〒101"}, {kKanji, "千代田区"}, {kKanji, "備考"}},
       {"name", "postal code", "address", "note"}},
      {M::PrivateDictionary,
       {{kReading, "ｻｲﾄｳ"}, {kKanji, "齋藤"}, {kKanji, "斎藤"}, {kReading, "ｻｲ"}},
       {"reading", "word", "note", "note"}},
      {M::PrivateDictionary, {{kKanji, "齋藤"}, {kReading, "ｻｲﾄｳ"}}, {"word", "reading"}},
      {M::Memo, {{kKanji, "買い物"}, {kSingle, "12,000"}, {kReading, "ｶ"}}, {"text", "text", "text"}},
      {M::UserCharacters, {{kSingle, "01"}, {kSingle, "0000"}, {kSingle, "x"}},
       {"code", "pattern", "note"}},
      {M::Schedule, {{kSingle, "1997年04月08日 10:00"}, {kKanji, "会議"}}, {"text", "text"}},
      {M::Calendar, {{kSingle, "a"}, {kKanji, "b"}}, {"field", "field"}},
      {std::nullopt, {{kKanji, "山田"}, {kSingle, "03"}}, {"field", "field"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chosen(c.mode, c.fields), c.columns) << c.columns.front();
  }
}

// One item for feed(): its fields are sent in this order, and items that stand next to each other
// with the same mode share a block record.
struct Item {
  M mode;
  Fields fields;
  bool marked = false;
};

// Events of `items`, a block record wherever the block changes.
void feed(tools::ExportSink& sink, const std::vector<Item>& items) {
  // Empty at first, so the first item is announced by a block record whatever its mode. The three
  // items of kTwoBlocks give two block records, telephone and memo; an empty list gives none, just
  // the transfer's end.
  std::optional<M> block;
  for (const Item& item : items) {
    if (block != item.mode) {
      sink.block({item.mode, std::string(modeCodeOf(item.mode)), {}});
      block = item.mode;
    }
    for (const auto& [kind, text] : item.fields) {
      tools::ExportField field;
      field.kind = kind;
      field.text = text;
      sink.field(field);
    }
    sink.itemEnd({item.marked, {}});
  }
  sink.transferEnd({});
}

struct Written {
  std::string output;
  std::optional<std::string> refusal;
};

// Runs the items through twice: first into the shape, which learns the columns, then into the
// export, which writes them. The header stands before the rows, yet a late item can still add a
// column, as the second telephone item adds "number 2".
Written blockCsv(M mode, const std::vector<Item>& items, bool bom = false,
                 CsvEncoding encoding = CsvEncoding::Utf8) {
  MemoryFileSystem files;
  Opened<OutputFile> out = files.create("OUT");
  Written written;
  {
    // The writer and both sinks live in this inner scope and are gone before the output is read
    // back, so whatever is needed from them has to be copied out inside it.
    tools::ExportWriter writer(*out.file);
    tools::BlockShape shape(mode);
    feed(shape, items);
    // The shape has to be finished before the export is built on it, and both have to see the same
    // items, or the rows would not fit the header.
    shape.finish();
    tools::BlockCsvExport csv(writer, shape, bom, encoding);
    feed(csv, items);
    csv.finish();
    written.refusal = csv.refusal();
    // The refused cases come through here too and also expect false, so a refusal is seen through
    // csv.refusal() and not through the result of close.
    EXPECT_FALSE(writer.close(false));
  }
  written.output = files.content("OUT");
  return written;
}

// The second item has a comma and quotes in its name, no reading, and two numbers, so it tests
// quoting, an empty cell and a repeated column at once. The memo must leave no trace in the
// telephone CSV.
const std::vector<Item> kTwoBlocks = {
    {M::Telephone, {{kKanji, "山田"}, {kReading, "ﾔﾏﾀﾞ"}, {kSingle, "03-1"}}, true},
    {M::Telephone,
     {{kKanji, "佐藤, \"花子\""}, {kSingle, "03-2"}, {kSingle, "03-3"}, {kSingle, "〒100"},
      {kKanji, "千代田区"}}},
    {M::Memo, {{kKanji, "メモ"}}},
};

TEST(ExportColumns, OneBlocksCsvHoldsItsItemsUnderTheColumnsTheyNeed) {
  // Both rows have the header's eight cells: the first item ends in three empty ones for number 2,
  // postal code and address, and the second has an empty reading. Quotes inside a quoted cell are
  // doubled.
  const Written written = blockCsv(M::Telephone, kTwoBlocks);
  EXPECT_EQ(written.output,
            "item,marked,name,reading,number,number 2,postal code,address\r\n"
            "1,yes,山田,ﾔﾏﾀﾞ,03-1,,,\r\n"
            "2,no,\"佐藤, \"\"花子\"\"\",,03-2,03-3,〒100,千代田区\r\n");
  EXPECT_FALSE(written.refusal);
  // The memo is the third item fed but gets number 1, since items are counted within their own
  // block.
  EXPECT_EQ(blockCsv(M::Memo, kTwoBlocks, true).output,
            "\xEF\xBB\xBFitem,marked,text\r\n1,no,メモ\r\n");
  // Without a schedule item the header is still written, with its three date columns; a text
  // column appears when an item needs one.
  EXPECT_EQ(blockCsv(M::Schedule, kTwoBlocks).output, "item,marked,date,time,end time\r\n");
}

TEST(ExportColumns, TheSchedulesDateAndTimesAreReadBesideItsText) {
  const std::vector<Item> items = {
      {M::Schedule, {{kSingle, "1997/4/8 10:00～12:00"}, {kKanji, "会議"}}},
      {M::Schedule, {{kSingle, "5月3日"}, {kKanji, "箱根"}}},
      {M::Schedule, {{kKanji, "いつか"}}},
      {M::Schedule, {{kSingle, "平成9年6月1日 9時30分"}}, true},
  };
  // The date cells are added beside the text, which stays as it was. 5月3日 names no year and comes
  // out in 1997, the year of the dates around it; 平成9年 is 1988 + 9 = 1997. An item without a date
  // leaves the three cells empty.
  EXPECT_EQ(blockCsv(M::Schedule, items).output,
            "item,marked,date,time,end time,text,text 2\r\n"
            "1,no,1997-04-08,10:00,12:00,1997/4/8 10:00～12:00,会議\r\n"
            "2,no,1997-05-03,,,5月3日,箱根\r\n"
            "3,no,,,,いつか,\r\n"
            "4,yes,1997-06-01,09:30,,平成9年6月1日 9時30分,\r\n");
}

TEST(ExportColumns, Cp932HoldsTheSameTextAndRefusesWhatItCannotHold) {
  const std::vector<Item> items = {
      {M::Telephone, {{kKanji, "山田"}, {kSingle, "℡03"}}},
      {M::Telephone, {{kKanji, "髙橋"}, {kSingle, "〒1"}}},
  };
  const Written cp932 = blockCsv(M::Telephone, items, false, CsvEncoding::Cp932);
  EXPECT_FALSE(cp932.refusal);
  // The literals are split before a digit because a \x escape takes in as many hex digits as
  // follow: "\x84" and "03" in one literal would be a single escape too large for a char.
  EXPECT_EQ(cp932.output,
            "item,marked,name,telephone,postal code\r\n"
            "1,no,\x8E\x52\x93\x63,\x87\x84" "03,\r\n"
            "2,no,\xFB\xFC\x8B\xB4,,\x81\xA7" "1\r\n");

  // The bytes EF BF BD are U+FFFD. The third item could be written in CP932, so its absence from
  // the output shows that the export stops for good at the refused cell.
  const std::vector<Item> refused = {
      {M::Telephone, {{kKanji, "山田"}}},
      {M::Telephone, {{kKanji, "佐\xEF\xBF\xBD藤"}}},
      {M::Telephone, {{kKanji, "鈴木"}}},
  };
  const Written written = blockCsv(M::Telephone, refused, false, CsvEncoding::Cp932);
  // An ASSERT, since the next line reads through the optional and must not run when it is empty.
  ASSERT_TRUE(written.refusal);
  EXPECT_EQ(*written.refusal, "telephone item 2: U+FFFD has no form in CP932 (Shift-JIS)");
  // Nothing of the refused cell, nor after it.
  EXPECT_EQ(written.output, "item,marked,name\r\n1,no,\x8E\x52\x93\x63\r\n2,no,");
}

TEST(ExportColumns, TheWholeCapturesCsvInCp932NamesTheBlockOfARefusal) {
  MemoryFileSystem files;
  Opened<OutputFile> out = files.create("OUT");
  std::optional<std::string> refusal;
  {
    tools::ExportWriter writer(*out.file);
    // The bytes E2 82 AC decode to U+20AC: 2 << 12, plus 2 << 6, plus 2C.
    const std::vector<Item> items = {{M::Memo, {{kKanji, "買い物"}}},
                                     {M::Memo, {{kSingle, "\xE2\x82\xAC"}}}};
    // This shape is given no mode: it covers the blocks of the whole capture, so the rows start
    // with the block's name.
    tools::CsvShape shape;
    feed(shape, items);
    shape.finish();
    tools::CsvExport csv(writer, shape, false, CsvEncoding::Cp932);
    feed(csv, items);
    csv.finish();
    refusal = csv.refusal();
    EXPECT_FALSE(writer.close(false));
  }
  // Comparing the optional itself is enough here: an empty one is unequal to the text and fails
  // without being read through.
  EXPECT_EQ(refusal, "memo item 2: U+20AC has no form in CP932 (Shift-JIS)");
  EXPECT_EQ(files.content("OUT"),
            "block,item,marked,text 1\r\nmemo,1,no,\x94\x83\x82\xA2\x95\xA8\r\nmemo,2,no,");
}

// The events a sink is told, one line each.
class Recorded final : public tools::ExportSink {
 public:
  // Blocks are recorded by code because the mode can be absent, as in block 99 below.
  void block(const tools::ExportBlock& block) override { lines.push_back("block " + block.code); }
  void field(const tools::ExportField& field) override { lines.push_back("field " + field.text); }
  void itemEnd(const tools::ExportItemEnd&) override { lines.emplace_back("end"); }
  void transferEnd(const tools::RecordBytes&) override { lines.emplace_back("finish"); }
  void gap(std::string_view bytes) override { lines.push_back("gap " + std::string(bytes)); }
  void damage(const tools::ExportDamage& damage) override { lines.push_back("damage " + damage.kind); }
  void rest(std::string_view bytes) override { lines.push_back("rest " + std::string(bytes)); }
  std::vector<std::string> lines;
};

TEST(ExportColumns, BlockEventsHandOnTheBlocksOfOneModeAlone) {
  Recorded recorded;
  tools::BlockEvents only(recorded, M::Memo);
  const auto events = [](tools::ExportSink& sink) {
    // This gap comes before a block record, so it belongs to no block and is dropped; g1 is
    // dropped as part of the telephone block, and g2 is handed on from within the memo.
    sink.gap("g0");
    sink.block({M::Telephone, "00", {}});
    sink.field({kKanji, "山田", {}, {}});
    sink.gap("g1");
    sink.itemEnd({});
    sink.block({M::Memo, "10", {}});
    sink.field({kKanji, "メモ", {}, {}});
    sink.gap("g2");
    sink.itemEnd({true, {}});
    // A block without a mode ends the memo block as one of another mode would, so "x" is not
    // handed on. The memo block after it is passed on with its own block record.
    sink.block({std::nullopt, "99", {}});
    sink.field({kKanji, "x", {}, {}});
    sink.block({M::Memo, "10", {}});
    sink.field({kKanji, "続き", {}, {}});
    // The end of the transfer, the damage and the rest are held back even though the memo block is
    // still open, so the recorded lines end with its last field.
    sink.transferEnd({});
    sink.damage({7, "data-after-end", "data after the end"});
    sink.rest("r");
  };
  events(only);
  EXPECT_EQ(recorded.lines, (std::vector<std::string>{"block 10", "field メモ", "gap g2", "end",
                                                      "block 10", "field 続き"}));
}

}  // namespace
}  // namespace velna::testing
