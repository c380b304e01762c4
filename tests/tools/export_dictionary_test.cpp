// The private dictionary for Mozc, Microsoft IME, SKK and Anthy: each
// format's bytes (encoding, byte-order mark, header, separators, line ends),
// the items left out or written in part and what is told of them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/text/shown_text.h"
#include "capture/export_dictionary.h"
#include "capture/export_writer.h"
#include "support/fakes.h"
#include "support/utf8_points.h"

namespace velna::testing {
namespace {

using tools::DictionaryFormat;
using tools::PartOfSpeech;

constexpr FieldKind kKanji = FieldKind::Kanji;
constexpr FieldKind kReading = FieldKind::Reading;
constexpr FieldKind kSingle = FieldKind::SingleByte;

using Fields = std::vector<std::pair<FieldKind, std::string>>;

// What one export run leaves behind: the bytes of the file, and a note for an item left out or
// written in part.
struct Exported {
  std::string output;
  std::vector<std::string> notes;  // as told
};

// What the export writes for `items`, each an item of the block of `mode`.
Exported exported(DictionaryFormat format, const std::vector<Fields>& items,
                  PartOfSpeech part = PartOfSpeech::Noun,
                  OrganizerMode mode = OrganizerMode::PrivateDictionary) {
  MemoryFileSystem files;
  Opened<OutputFile> out = files.create("OUT");
  Exported result;
  {
    tools::ExportWriter writer(*out.file);
    // The callback adds to result.notes by reference, so result is declared outside this scope and
    // outlives the export.
    tools::DictionaryExport dictionary(
        writer, format, part, [&](std::string_view note) { result.notes.emplace_back(note); });
    // The code stays "20" for whatever mode is passed, so a test with another mode shows that the
    // mode, not the code, decides whether items are entries.
    dictionary.block({mode, "20", {}});
    for (const Fields& fields : items) {
      for (const auto& [kind, text] : fields) {
        tools::ExportField field;
        field.kind = kind;
        field.text = text;
        dictionary.field(field);
      }
      dictionary.itemEnd({});
    }
    // The SKK form is sorted by reading and joins words across items, so its lines cannot be
    // settled before the last item has been seen.
    dictionary.finish();
    // The count covers items written in part as well as those left out, one note for each. The
    // cast avoids comparing a signed with an unsigned number.
    EXPECT_EQ(dictionary.leftOut(), static_cast<long>(result.notes.size()));
    EXPECT_FALSE(writer.close(false));
  }
  result.output = files.content("OUT");
  return result;
}

// UTF-8 text in UTF-16LE, each code point of the system's decoding (iconv)
// of `text` as one unit (every character here is in the BMP).
std::string utf16le(const std::string& text) {
  const Utf8Points decoded = utf8Points(text);
  // The fault is read through in the message alone, which gtest evaluates when the expectation
  // fails, that is, when there is a fault to show.
  EXPECT_FALSE(decoded.fault) << *decoded.fault;
  std::string out;
  for (const char32_t point : decoded.points) {
    // A point from 0x10000 up would need two units, a surrogate pair, which the two lines below do
    // not make.
    EXPECT_LT(point, 0x10000u);
    // Low byte first: わ, U+308F, becomes 8F 30, and a CR becomes 0D 00.
    out += static_cast<char>(point & 0xFF);
    out += static_cast<char>(point >> 8);
  }
  return out;
}

// The readings cover the steps from half-width katakana to hiragana: ｺﾞ is two characters that
// join into ご, the blank in ﾔﾏﾀﾞ ﾀﾛｳ goes away, and ｰ becomes ー. Their order is not the sorted
// one, so the SKK case can show its sorting.
const std::vector<Fields> kSample{
    {{kReading, "ﾜﾀﾅﾍﾞ"}, {kKanji, "渡邊"}},
    {{kReading, "ｺﾞｷｹﾞﾝﾖｳ"}, {kKanji, "ご機嫌よう"}},
    {{kReading, "ﾔﾏﾀﾞ ﾀﾛｳ"}, {kKanji, "山田太郎"}},
    {{kReading, "ｺｰﾋｰ"}, {kSingle, "coffee"}},
};

// The last CR LF makes an empty line between the header and the first entry.
const std::string kMsImeHeader =
    "!Microsoft IME Dictionary Tool\r\n!Version:\r\n!Format:WORDLIST\r\n"
    "!User Dictionary Name:\r\n!Output File Name:\r\n!DateTime:\r\n\r\n";

TEST(DictionaryExport, EachFormatsBytesForItsParts) {
  struct Case {
    std::string_view name;
    DictionaryFormat format;
    PartOfSpeech part;
    std::string bytes;
  };
  // FF FE is put in front by hand because utf16le() adds no mark; the header goes through it along
  // with the entries. In the SKK case こーひー comes before ごきげんよう, as E3 81 93 is less than E3 81 94,
  // and its lines carry no part of speech.
  const Case cases[] = {
      {"mozc: UTF-8 without a BOM, four columns, LF", DictionaryFormat::Mozc, PartOfSpeech::Noun,
       "わたなべ\t渡邊\t名詞\t\nごきげんよう\tご機嫌よう\t名詞\t\n"
       "やまだたろう\t山田太郎\t名詞\t\nこーひー\tcoffee\t名詞\t\n"},
      {"mozc 地名", DictionaryFormat::Mozc, PartOfSpeech::PlaceName,
       "わたなべ\t渡邊\t地名\t\nごきげんよう\tご機嫌よう\t地名\t\n"
       "やまだたろう\t山田太郎\t地名\t\nこーひー\tcoffee\t地名\t\n"},
      {"msime: UTF-16LE after FF FE, the header, three columns, CR LF", DictionaryFormat::MsIme,
       PartOfSpeech::Noun,
       "\xFF\xFE" + utf16le(kMsImeHeader +
                            "わたなべ\t渡邊\t名詞\r\nごきげんよう\tご機嫌よう\t名詞\r\n"
                            "やまだたろう\t山田太郎\t名詞\r\nこーひー\tcoffee\t名詞\r\n")},
      {"msime 地名 is 地名その他", DictionaryFormat::MsIme, PartOfSpeech::PlaceName,
       "\xFF\xFE" + utf16le(kMsImeHeader +
                            "わたなべ\t渡邊\t地名その他\r\nごきげんよう\tご機嫌よう\t地名その他\r\n"
                            "やまだたろう\t山田太郎\t地名その他\r\nこーひー\tcoffee\t地名その他\r\n")},
      {"msime 固有名詞", DictionaryFormat::MsIme, PartOfSpeech::ProperNoun,
       "\xFF\xFE" + utf16le(kMsImeHeader +
                            "わたなべ\t渡邊\t固有名詞\r\nごきげんよう\tご機嫌よう\t固有名詞\r\n"
                            "やまだたろう\t山田太郎\t固有名詞\r\nこーひー\tcoffee\t固有名詞\r\n")},
      {"skk: the coding line, both sections, readings in byte order", DictionaryFormat::Skk,
       PartOfSpeech::Noun,
       ";; -*- mode: fundamental; coding: utf-8 -*-\n;; okuri-ari entries.\n"
       ";; okuri-nasi entries.\n"
       "こーひー /coffee/\nごきげんよう /ご機嫌よう/\nやまだたろう /山田太郎/\nわたなべ /渡邊/\n"},
      {"anthy 人名: no connections", DictionaryFormat::Anthy, PartOfSpeech::PersonName,
       "わたなべ 1 渡邊\n品詞 = 人名\n\nごきげんよう 1 ご機嫌よう\n品詞 = 人名\n\n"
       "やまだたろう 1 山田太郎\n品詞 = 人名\n\nこーひー 1 coffee\n品詞 = 人名\n\n"},
  };
  for (const Case& c : cases) {
    const Exported got = exported(c.format, kSample, c.part);
    EXPECT_EQ(got.output, c.bytes) << c.name;
    EXPECT_TRUE(got.notes.empty()) << c.name;
  }
}

TEST(DictionaryExport, AnthysNounCarriesTheConnectionsItsToolAsksFor) {
  // One item is enough here. The 人名 case above shows the opposite: that part of speech is written
  // without the connection lines.
  EXPECT_EQ(exported(DictionaryFormat::Anthy, {kSample.front()}).output,
            "わたなべ 1 渡邊\n品詞 = 名詞\nな接続 = y\nさ接続 = y\nする接続 = y\n"
            "語幹のみで文節 = y\n格助詞接続 = y\n\n");
}

TEST(DictionaryExport, SkkJoinsTheWordsOfAReadingAndQuotesWhatItWouldReadOtherwise) {
  // 渡辺 comes twice for one reading and is written once, with 渡部 after it in order of arrival. In
  // a/b;c the slash and semicolon become octal 057 (47) and 073 (59) inside a concat form, as a
  // bare slash would end the word. A parenthesis within a word, as in x(y), needs no such form.
  // The reading ー alone is accepted and sorts after the hiragana.
  const std::vector<Fields> items{
      {{kReading, "ﾜﾀﾅﾍﾞ"}, {kKanji, "渡辺"}},
      {{kReading, "ｱ"}, {kSingle, "a/b;c"}},
      {{kReading, "ﾜﾀﾅﾍﾞ"}, {kKanji, "渡部"}},
      {{kReading, "ﾜﾀﾅﾍﾞ"}, {kKanji, "渡辺"}},
      {{kReading, "ｲ"}, {kSingle, "(x) \"q\\\""}},
      {{kReading, "ｳ"}, {kSingle, "x(y)"}},
      {{kReading, "ｰ"}, {kKanji, "長音"}},
  };
  EXPECT_EQ(exported(DictionaryFormat::Skk, items).output,
            ";; -*- mode: fundamental; coding: utf-8 -*-\n;; okuri-ari entries.\n"
            ";; okuri-nasi entries.\n"
            "あ /(concat \"a\\057b\\073c\")/\n"
            "い /(concat \"(x) \\\"q\\\\\\\"\")/\n"
            "う /x(y)/\n"
            "わたなべ /渡辺/渡部/\n"
            "ー /長音/\n");
}

TEST(DictionaryExport, AnItemWithoutAnEntryTheFormatHoldsIsLeftOutAndTold) {
  struct Case {
    std::string_view name;
    Fields fields;
    std::vector<DictionaryFormat> formats;
    std::string what;
  };
  const std::vector<DictionaryFormat> all{DictionaryFormat::Mozc, DictionaryFormat::MsIme,
                                          DictionaryFormat::Skk, DictionaryFormat::Anthy};
  // A note names the first fault found: a\r\nb is told for its U+000D. The half-width middle dot
  // is told as U+30FB, its full-width form, not as the code point in the field. The bytes C2 9B
  // are valid UTF-8 for U+009B, whereas 82 cannot begin a character, so that word is not UTF-8.
  const Case cases[] = {
      {"no reading", {{kKanji, "語"}}, all, "left out: it has no reading"},
      {"a reading of blanks", {{kReading, " "}, {kKanji, "語"}}, all, "left out: it has no reading"},
      {"no word", {{kReading, "ｺﾞ"}}, all, "left out: it has no word"},
      {"an empty word", {{kReading, "ｺﾞ"}, {kSingle, ""}}, all, "left out: it has no word"},
      {"a mark joining nothing", {{kReading, "ﾜﾞｲﾝ"}, {kKanji, "葡萄酒"}}, all,
       "left out: its reading holds a sound mark that joins no kana"},
      {"a middle dot", {{kReading, "ｱ･ｲ"}, {kKanji, "亜衣"}}, all,
       "left out: its reading holds U+30FB, which is no kana"},
      {"a Latin letter", {{kReading, "Aｲ"}, {kKanji, "亜衣"}}, all,
       "left out: its reading holds U+0041, which is no kana"},
      {"a TAB in the word", {{kReading, "ｱ"}, {kSingle, "a\tb"}}, all,
       "left out: its word holds U+0009, a control character"},
      {"a line end in the word", {{kReading, "ｱ"}, {kSingle, "a\r\nb"}}, all,
       "left out: its word holds U+000D, a control character"},
      {"C1 in the word", {{kReading, "ｱ"}, {kSingle, "a\xC2\x9B"}}, all,
       "left out: its word holds U+009B, a control character"},
      {"a byte that is no UTF-8", {{kReading, "ｱ"}, {kSingle, "\x82\xA0"}}, all,
       "left out: its word is not UTF-8"},
      {"no Unicode form", {{kReading, "ｱ"}, {kKanji, "\xEF\xBF\xBD"}}, all,
       "left out: its word holds a character without a Unicode form"},
      {"a blank in Anthy's word", {{kReading, "ｱ"}, {kSingle, "a b"}}, {DictionaryFormat::Anthy},
       "left out: its word holds a blank, which ends a word of Anthy's"},
      {"fields past the word", {{kReading, "ｱ"}, {kKanji, "亜"}, {kSingle, "x"}}, all,
       "written without its fields after the reading and the word"},
  };
  for (const Case& c : cases) {
    for (const DictionaryFormat format : c.formats) {
      // The export of no items, which holds the header where the format has one, serves as the
      // baseline for the last check of this loop.
      const Exported alone = exported(format, {});
      // The item under test comes second, after a good one, so its note must say item 2 and the
      // good entry must still be written.
      const Exported got = exported(format, {kSample.front(), c.fields});
      std::string text;
      // Builds the text as the note shows it, with the fields joined by " | ": ｱ, 亜 and x give "ｱ
      // | 亜 | x".
      for (const auto& field : c.fields) text += (text.empty() ? "" : " | ") + field.second;
      EXPECT_EQ(got.notes,
                std::vector<std::string>{"dictionary item 2 (" + shownText(text) + "): " + c.what})
          << c.name;
      // Read from the expected note: one that starts with "written" means the item still has an
      // entry, so the output must differ from that of the good item alone. For an item left out
      // the two must be equal byte for byte.
      const bool written = c.what.starts_with("written");
      EXPECT_EQ(got.output == exported(format, {kSample.front()}).output, !written) << c.name;
      // Guards the comparison above, which would also hold if both exports had lost the good
      // entry.
      EXPECT_NE(got.output, alone.output) << c.name;
    }
  }
  // The note shows the item's text escaped, as every message of the tool.
  EXPECT_EQ(exported(DictionaryFormat::Mozc, {{{kReading, "ｱ"}, {kSingle, "a\tb\x1B"}}}).notes,
            std::vector<std::string>{"dictionary item 1 (ｱ | a\\x09b\\x1B): left out: its word "
                                     "holds U+0009, a control character"});
  // The blank is no fault where the format holds it.
  for (const DictionaryFormat format : {DictionaryFormat::Mozc, DictionaryFormat::MsIme,
                                        DictionaryFormat::Skk}) {
    EXPECT_TRUE(exported(format, {{{kReading, "ｱ"}, {kSingle, "a b"}}}).notes.empty());
  }
}

TEST(DictionaryExport, ItemsOfOtherBlocksAreNoEntriesAndNoNotes) {
  for (const DictionaryFormat format : {DictionaryFormat::Mozc, DictionaryFormat::MsIme,
                                        DictionaryFormat::Skk, DictionaryFormat::Anthy}) {
    // The first item has no reading and would be told of in a dictionary block; here it must pass
    // in silence. The second would make a good entry, so output equal to that of an empty list
    // shows that the mode decides.
    const Exported got =
        exported(format, {{{kKanji, "山田"}}, kSample.front()}, PartOfSpeech::Noun,
                 OrganizerMode::Telephone);
    EXPECT_EQ(got.output, exported(format, {}).output);
    EXPECT_TRUE(got.notes.empty());
  }
}

TEST(DictionaryExport, SkkHoldsABoundedNumberOfWordsAndTellsTheRest) {
  // One word more than the limit, under a single reading: 65537 items, whose words are made
  // different by the next line, since equal words would be held once and the limit not reached.
  std::vector<Fields> items(tools::kSkkWords + 1, Fields{{kReading, "ｱ"}, {kSingle, ""}});
  for (std::size_t i = 0; i < items.size(); ++i) items[i][1].second = std::to_string(i);
  // Comes when the limit is already reached, yet needs no new place, so a known word has to be
  // recognised before the limit is applied.
  items.push_back({{kReading, "ｱ"}, {kSingle, "0"}});  // held already: no note
  const Exported got = exported(DictionaryFormat::Skk, items);
  EXPECT_EQ(got.notes, std::vector<std::string>{
                           "dictionary item 65537 (ｱ | 65536): left out: past the 65536 words an "
                           "SKK export sorts"});
  // The slash and line end after 65535 show that it is the last word of its line, so the word past
  // the limit was not written.
  EXPECT_NE(got.output.find("/65535/\n"), std::string::npos);
}

TEST(DictionaryExport, PartsOfSpeechByNameAndWhereEachFormatHasThem) {
  struct Case {
    std::string_view name;
    std::optional<PartOfSpeech> part;
    bool anthy;
  };
  // In the last two rows the name is not known, and the anthy flag is not looked at.
  const Case cases[] = {{"名詞", PartOfSpeech::Noun, true},
                        {"固有名詞", PartOfSpeech::ProperNoun, false},
                        {"人名", PartOfSpeech::PersonName, true},
                        {"地名", PartOfSpeech::PlaceName, true},
                        {"動詞", std::nullopt, false},
                        {"noun", std::nullopt, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(tools::partOfSpeechOf(c.name), c.part) << c.name;
    // Skips the checks below, which read through the optional.
    if (!c.part) continue;
    // The name and the part must map to each other both ways.
    EXPECT_EQ(tools::partOfSpeechName(*c.part), c.name);
    EXPECT_TRUE(tools::holdsPartOfSpeech(DictionaryFormat::Mozc, *c.part)) << c.name;
    EXPECT_TRUE(tools::holdsPartOfSpeech(DictionaryFormat::MsIme, *c.part)) << c.name;
    // SKK is expected to hold none of the four parts, and Anthy to lack 固有名詞 alone.
    EXPECT_FALSE(tools::holdsPartOfSpeech(DictionaryFormat::Skk, *c.part)) << c.name;
    EXPECT_EQ(tools::holdsPartOfSpeech(DictionaryFormat::Anthy, *c.part), c.anthy) << c.name;
  }
}

}  // namespace
}  // namespace velna::testing
