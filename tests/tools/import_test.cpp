// vCard and iCalendar files read into items, their fields fitted to the
// organizer, and items added onto an existing capture.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_build.h"
#include "capture/import_dictionary.h"
#include "capture/import_ics.h"
#include "capture/import_items.h"
#include "capture/import_onto.h"
#include "capture/import_vcard.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

using tools::ImportedItem;

// Gives the words the text format uses for its statements, so that an expected item reads like the
// format.
std::string kindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return "kanji";
    case FieldKind::Reading: return "reading";
    case FieldKind::SingleByte: return "single";
  }
  // Reached only by a value outside the three kinds, since each of them returns above.
  return "?";
}

// The items as the text format writes them, one string an item.
std::vector<std::string> shown(const std::vector<ImportedItem>& items) {
  // An item becomes one line such as "[schedule] single: 1997年05月03日; kanji: 箱根;", with " marked"
  // behind it where it is marked. A failed comparison then shows the item itself.
  std::vector<std::string> out;
  for (const ImportedItem& item : items) {
    std::string text = "[" + std::string(modeName(item.mode)) + "]";
    for (const tools::ItemField& field : item.fields)
      text += " " + kindName(field.kind) + ": " + field.text + ";";
    if (item.marked) text += " marked";
    out.push_back(text);
  }
  return out;
}

// A reader's result in plain strings. The refusal is empty when there was none, else the line and
// the reason; notes have the same form, "line: text".
struct Read {
  std::vector<std::string> items;
  std::vector<std::string> notes;
  std::string refusal;
};

// A template, so that it takes the readers themselves as well as a lambda that fixes a further
// argument, as the dictionary tests need.
template <typename Reader>
Read readWith(Reader reader, const std::string& text) {
  Read read;
  // Notes are kept in the order the reader gives them, which need not be the order of their lines.
  const tools::ImportNote note = [&](int line, const std::string& t) {
    read.notes.push_back(std::to_string(line) + ": " + t);
  };
  const tools::ImportRead got = reader(text, note);
  // Filled whether or not the reader refused, so a test sees the items of a refused file too if it
  // looks for them.
  read.items = shown(got.items);
  if (got.refusal) read.refusal = std::to_string(got.refusal->line) + ": " + got.refusal->reason;
  return read;
}

TEST(ImportFitting, FieldsTakeWhatTheOrganizerHolds) {
  struct Case {
    FieldKind kind;
    std::string text;
    std::string fitted;
    std::vector<char32_t> leftOut;
  };
  // A reading becomes half-width katakana from either kana, and a voiced mark becomes a character
  // of its own: が gives ｶﾞ. Full-width digits become ASCII ones in a single-byte field. A line
  // break turns into a space. What has no counterpart is dropped and told in leftOut, which does
  // not count as a cut.
  const std::vector<Case> cases = {
      {FieldKind::Reading, "ヤマダ　タロウ", "ﾔﾏﾀﾞ ﾀﾛｳ", {}},
      {FieldKind::Reading, "がっこう", "ｶﾞｯｺｳ", {}},
      {FieldKind::Reading, "ヴェルナ・パン", "ｳﾞｪﾙﾅ･ﾊﾟﾝ", {}},
      {FieldKind::Reading, "ﾔﾏﾀﾞ", "ﾔﾏﾀﾞ", {}},
      {FieldKind::SingleByte, "０９０－１２３４", "090-1234", {}},
      {FieldKind::SingleByte, "a_b@c", "ab@c", {U'_'}},
      {FieldKind::Kanji, "好き😀です", "好きです", {U'\U0001F600'}},
      {FieldKind::Kanji, "二行\n目", "二行 目", {}},
  };
  for (const Case& c : cases) {
    const tools::ImportedText fitted = tools::fitField(c.kind, c.text);
    EXPECT_EQ(fitted.text, c.fitted) << c.text;
    EXPECT_EQ(fitted.leftOut, c.leftOut) << c.text;
    EXPECT_FALSE(fitted.cut) << c.text;
  }
  std::string many;
  // One character more than the field takes. 127 remain, and as 山 is three bytes in UTF-8 the
  // length is 381, which also shows that the cut falls between characters.
  for (int i = 0; i < 128; ++i) many += "山";
  const tools::ImportedText longKanji = tools::fitField(FieldKind::Kanji, many);
  EXPECT_TRUE(longKanji.cut);
  EXPECT_EQ(longKanji.text.size(), 127u * 3);
}

TEST(ImportVcard, CardsBecomeTelephoneAndBusinessCardItems) {
  // The first and third card become telephone items, the second, with a company and a title, a
  // business card. FN is preferred to N: the first name comes out without the space that joins the
  // parts of N in the other two. The address is put together from its largest part to its
  // smallest, and the postal code gets a field of its own.
  const Read read = readWith(
      tools::readVcards,
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田太郎\r\nN:山田;太郎;;;\r\n"
      "X-PHONETIC-LAST-NAME:ヤマダ\r\nX-PHONETIC-FIRST-NAME:タロウ\r\n"
      "TEL;TYPE=CELL:090-1234-5678\r\nTEL;TYPE=FAX,WORK:03-1111-2222\r\n"
      "ADR;TYPE=HOME:;;外神田1-1;千代田区;東京都;101-0021;\r\n"
      "NOTE:好き😀\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nCATEGORIES:マーク付\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nN;SORT-AS=\"すずき,はなこ\":鈴木;花子;;;\r\n"
      "TEL;VALUE=uri:tel:+81-3-5555-0000\r\nORG:ヴェルナ電機;営業部\r\nTITLE:部長\r\nURL:http://"
      "x\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=8E=52=93=63;="
      "89=D4=8E=71\r\n"
      "SOUND;X-IRMC-N;CHARSET=SHIFT_JIS:\xD4\xCF\xC0\xDE;\xCA\xC5\xBA\r\nTEL;CELL:080-5555-"
      "6666\r\nEND:VCARD\r\n");
  EXPECT_EQ(read.refusal, "");
  // A fax number is known by the FAX put before it, a link of the form tel: loses that prefix, and
  // the category of the first card comes back as the item's mark. The quoted comma in SORT-AS
  // separates two parts of one reading. The third card's name and sound are read by the character
  // set they name.
  EXPECT_EQ(read.items,
            (std::vector<std::string>{
                "[telephone] kanji: 山田太郎; reading: ﾔﾏﾀﾞ ﾀﾛｳ; single: 090-1234-5678; "
                "single: FAX03-1111-2222; single: 〒101-0021; kanji: 東京都千代田区外神田1-1; "
                "kanji: 好き; marked",
                "[cards] kanji: 鈴木 花子; reading: ｽｽﾞｷ ﾊﾅｺ; kanji: ヴェルナ電機　営業部　部長; "
                "single: +81-3-5555-0000;",
                "[telephone] kanji: 山田 花子; reading: ﾔﾏﾀﾞ ﾊﾅｺ; single: 080-5555-6666;"}));
  EXPECT_EQ(read.notes,
            (std::vector<std::string>{
                "10: card 1 (山田太郎): NOTE: U+1F600 '😀' left out (no organizer code)",
                "11: card 1 (山田太郎): PHOTO left out", "20: card 2 (鈴木 花子): URL left out"}));
}

TEST(ImportVcard, AFileThatIsNoCardsIsRefusedWithItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"BEGIN:VCARD\nFN:a\n", "1: the card has no END:VCARD"},
      {"FN:a\n", "1: FN stands outside a card (BEGIN:VCARD)"},
      {"BEGIN:VCARD\nBEGIN:VCARD\n", "2: a card inside the card of line 1"},
      {"BEGIN:VCARD\nFN a\nEND:VCARD\n", "2: no ':' after the name and parameters"},
      {"", "1: no card (BEGIN:VCARD) in it"},
  };
  for (const auto& [text, refusal] : cases) {
    EXPECT_EQ(readWith(tools::readVcards, text).refusal, refusal) << text;
  }
}

TEST(ImportIcs, EventsBecomeScheduleItemsInTheOrganizersDateForm) {
  const Read read =
      readWith(tools::readEvents,
               "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTIMEZONE\nTZID:Asia/Tokyo\nEND:VTIMEZONE\n"
               "BEGIN:VEVENT\nDTSTART;TZID=Asia/"
               "Tokyo:19970415T183000\nSUMMARY:歓迎会\nLOCATION:新宿\nEND:VEVENT\n"
               "BEGIN:VEVENT\nDTSTART;VALUE=DATE:19970503\nSUMMARY:箱根\nEND:VEVENT\n"
               "BEGIN:VEVENT\nDTSTART:19970408T010000Z\nRRULE:FREQ=WEEKLY\nSUMMARY:会議\n"
               "BEGIN:VALARM\nACTION:DISPLAY\nEND:VALARM\nEND:VEVENT\n"
               "BEGIN:VEVENT\nDTSTART:1997-04-08\nSUMMARY:x\nEND:VEVENT\n"
               "BEGIN:VTODO\nSUMMARY:y\nEND:VTODO\nEND:VCALENDAR\n");
  EXPECT_EQ(read.refusal, "");
  // Times are kept as written, with no change for the zone: 010000Z stays 01:00. The place joins
  // the summary in full-width brackets. The fourth event's date has hyphens, which is not the form
  // read here, so the event is dropped while the others stay.
  EXPECT_EQ(read.items, (std::vector<std::string>{
                            "[schedule] single: 1997年04月15日 18:30; kanji: 歓迎会（新宿）;",
                            "[schedule] single: 1997年05月03日; kanji: 箱根;",
                            "[schedule] single: 1997年04月08日 01:00; kanji: 会議;"}));
  EXPECT_EQ(read.notes, (std::vector<std::string>{
                            "19: event 3: VALARM left out",
                            "16: event 3 (会議): DTSTART is in UTC; its UTC time is kept",
                            "17: event 3 (会議): RRULE left out (its first occurrence is kept)",
                            "23: event 4 (x): left out (no DTSTART of a day or a day and time)",
                            "27: VTODO left out"}));
}

TEST(ImportIcs, AFileThatIsNoCalendarIsRefusedWithItsLine) {
  // An END that does not match is told at its own line, a component left open at its BEGIN. In the
  // second case two are open, and the inner one is named. A component's name comes from the file,
  // so its control characters are made visible in the reason.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VCALENDAR\n",
       "3: END:VCALENDAR closes VEVENT (BEGIN:VEVENT)"},
      {"BEGIN:VCALENDAR\nBEGIN:VEVENT\n", "2: VEVENT has no END:VEVENT"},
      {"BEGIN:VCALENDAR\nBEGIN:X\x1B\n", "2: X\\x1B has no END:X\\x1B"},
      {"BEGIN:VEVENT\n", "1: BEGIN:VEVENT stands outside VCALENDAR"},
      {"BEGIN:VCALENDAR\nBEGIN:VCALENDAR\n", "2: a calendar inside a calendar"},
      {"PRODID:x\n", "1: PRODID stands outside VCALENDAR"},
  };
  for (const auto& [text, refusal] : cases) {
    EXPECT_EQ(readWith(tools::readEvents, text).refusal, refusal) << text;
  }
  // An event inside an event is left out, not read as the calendar's.
  const Read nested =
      readWith(tools::readEvents,
               "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:19970101\nBEGIN:VEVENT\nDTSTART:19970202\n"
               "END:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n");
  // The inner event's date must not replace the outer one's: January 1 stays although February 2
  // is read after it.
  EXPECT_EQ(nested.items, (std::vector<std::string>{"[schedule] single: 1997年01月01日;"}));
  EXPECT_EQ(nested.notes, (std::vector<std::string>{"4: event 1: VEVENT left out"}));
}

TEST(ImportComponents, ACardOrAnEventHoldsABoundedNumberOfLines) {
  using Reader = tools::ImportRead (*)(std::string_view, const tools::ImportNote&);
  // The reader is a plain function pointer here, since both readers share one signature.
  struct Case {
    Reader reader;
    std::string begin, filler, end, refusal;
  };
  const std::string bound = std::to_string(tools::kComponentLines);
  const std::vector<Case> cases = {
      {tools::readVcards, "BEGIN:VCARD\nFN:a\n", "NOTE:x\n", "END:VCARD\n",
       std::to_string(tools::kComponentLines + 1) + ": the card of line 1 holds more than " +
           bound + " lines"},
      {tools::readEvents, "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:19970101\n", "X-A:x\n",
       "END:VEVENT\nEND:VCALENDAR\n",
       std::to_string(tools::kComponentLines + 2) + ": the event of line 2 holds more than " +
           bound + " lines"},
  };
  for (const Case& c : cases) {
    // The component's first line and its second, then filler up to the
    // bound: read; one line more: refused at that line.
    std::string full = c.begin;
    // Counts from 2 because the component's first two lines are already in begin, so the component
    // has exactly the bound's number of lines before its END. The END line that follows does not
    // count against the bound.
    for (std::size_t i = 2; i < tools::kComponentLines; ++i) full += c.filler;
    const Read read = readWith(c.reader, full + c.end);
    EXPECT_EQ(read.refusal, "") << c.begin;
    EXPECT_EQ(read.items.size(), 1u) << c.begin;
    // The same text with one filler more, so the bound is tried from both sides.
    EXPECT_EQ(readWith(c.reader, full + c.filler + c.end).refusal, c.refusal) << c.begin;
  }
}

TEST(ImportDictionary, EachFormatsEntriesBecomePrivateDictionaryItems) {
  struct Case {
    tools::InputFormat format;
    std::string text;
    std::vector<std::string> items;
    std::vector<std::string> notes;
  };
  // The formats are made to give the same two entries, so the expected items can be shared. The
  // reading comes first, whatever the order or the kana in the file.
  const std::string saito = "[dictionary] reading: ｻｲﾄｳ; kanji: 齋藤;";
  const std::string watanabe = "[dictionary] reading: ﾜﾀﾅﾍﾞ; kanji: 渡邊;";
  // Comments, blank lines and the attribute lines of Anthy are passed over in silence; a line that
  // looks like an entry but cannot be read is noted and does not stop the file. In the SKK text
  // one line gives two items: the annotation after the semicolon is dropped, and the concat
  // expression is evaluated to a slash. The Msime text holds zero bytes, so its length of 28 is
  // given; without it the string would end at the first of them.
  const std::vector<Case> cases = {
      {tools::InputFormat::Mozc,
       "# comment\nさいとう\t齋藤\t名詞\tcomment\nワタナベ\t渡邊\t名詞\n\nno tab\n",
       {saito, watanabe},
       {"5: the line is left out (no tab between a reading and a word)"}},
      {tools::InputFormat::Msime,
       std::string("\xFF\xFE!\0M\0\r\0\n\0"
                   "\x55\x30\x44\x30\x68\x30\x46\x30\t\0\x4B\x9F\xE4\x85\r\0\n\0",
                   28),
       {saito},
       {}},
      {tools::InputFormat::Skk,
       ";; okuri-nasi entries.\nさいとう /齋藤;annotation/(concat \"\\057\")/\nかk /書/\nわたなべ "
       "/渡邊/\n",
       {saito, "[dictionary] reading: ｻｲﾄｳ; kanji: /;", watanabe},
       {"3: the line is left out (an okuri-ari entry)"}},
      {tools::InputFormat::Anthy,
       "# comment\nさいとう 1 齋藤\n品詞 = 名詞\nな接続 = y\n\nわたなべ 500 渡邊\n品詞 = "
       "名詞\n\nひとつ\n",
       {saito, watanabe},
       {"9: the line is left out (not \"reading frequency word\")"}},
      {tools::InputFormat::Mozc,
       "😀\t笑\nさいとう\t😀\n",
       {},
       {"1: entry 1 (笑): reading: U+1F600 '😀' left out (no organizer code)",
        "1: entry 1 (笑): left out (no reading the organizer holds)",
        "2: entry 2 (😀): word: U+1F600 '😀' left out (no organizer code)",
        "2: entry 2 (😀): left out (no word the organizer holds)"}},
  };
  for (const Case& c : cases) {
    // The lambda fixes the format, which readDictionary takes between the text and the notes.
    const Read read = readWith(
        [&](std::string_view text, const tools::ImportNote& note) {
          return tools::readDictionary(text, c.format, note);
        },
        c.text);
    // Lines left out are no refusal, not even in the last case, where no item remains. There each
    // lost character is noted first, then the entry that has become empty by it.
    EXPECT_EQ(read.refusal, "") << c.text;
    EXPECT_EQ(read.items, c.items) << c.text;
    EXPECT_EQ(read.notes, c.notes) << c.text;
  }
  // Plain ASCII under a format that needs the byte-order mark is refused as a whole, not line by
  // line.
  EXPECT_EQ(readWith(
                [](std::string_view text, const tools::ImportNote& note) {
                  return tools::readDictionary(text, tools::InputFormat::Msime, note);
                },
                "reading\tword\n")
                .refusal,
            "1: not UTF-16LE after its byte-order mark FF FE");
}

// A capture of the text format's statements, built as build writes it.
// The capture of `text` as written: no transfer end added where it has none.
std::string capture(const std::string& text) {
  // Goes through the same build as the program's input, so an expected capture written as text can
  // be compared with a result byte for byte.
  MemoryFileSystem files;
  files.put("T.txt", text);
  tools::BuildOptions asWritten;
  asWritten.asWritten = true;
  const tools::BuildResult result = tools::buildCapture(files, "T.txt", "T.VEL", asWritten);
  // A refusal means that the test's own text is wrong; it is shown to find the place.
  EXPECT_FALSE(result.refusal) << text;
  return files.content("T.VEL");
}

TEST(ImportOnto, ItemsJoinTheirBlocksAndMissingBlocksComeInTheOrganizersOrder) {
  // Has a marked item, a block without items and no transfer end, so that each of these can be
  // seen to stay as it was.
  const std::string old =
      capture("[telephone]\nkanji: 山田\nend marked\n[cards]\nkanji: 中村\nend\n[calendar]\n");
  struct Case {
    std::string added;
    std::string expected;
    long added_count;
    long skipped;
  };
  // In the first case 山田 is skipped although the old item is marked and the new one is not: the
  // mark makes no difference, and the old item keeps it. New items go behind the old ones of their
  // block. The added captures end with a finish and the results do not, so the end of the added
  // one is not carried over.
  const std::vector<Case> cases = {
      {"[telephone]\nkanji: 佐藤\nend\nkanji: 山田\nend\nfinish\n",
       "[telephone]\nkanji: 山田\nend marked\nkanji: 佐藤\nend\n[cards]\nkanji: "
       "中村\nend\n[calendar]\n",
       1, 1},
      {"[schedule]\nsingle: 1997年04月08日\nend\n[cards]\nkanji: 中村\nend\nfinish\n",
       "[telephone]\nkanji: 山田\nend marked\n[schedule]\nsingle: "
       "1997年04月08日\nend\n[cards]\nkanji: 中村\nend\n[calendar]\n",
       1, 1},
      {"[memo]\nkanji: 買い物\nend\n[usercharacters]\nsingle: 01\nend\nfinish\n",
       "[telephone]\nkanji: 山田\nend marked\n[memo]\nkanji: "
       "買い物\nend\n[usercharacters]\nsingle: 01\nend\n"
       "[cards]\nkanji: 中村\nend\n[calendar]\n",
       2, 0},
  };
  for (const Case& c : cases) {
    const tools::OntoResult onto = tools::addOnto(old, capture(c.added));
    // The expected text is built by the same helper, so the comparison covers the bytes and not
    // just the items read from them.
    EXPECT_EQ(onto.capture, capture(c.expected)) << c.added;
    EXPECT_EQ(onto.added, c.added_count) << c.added;
    EXPECT_EQ(onto.skipped, c.skipped) << c.added;
  }
  // A block that stands first in the table goes before the capture's first.
  const tools::OntoResult first =
      tools::addOnto(capture("[memo]\nkanji: メモ\nend\nfinish\n"),
                     capture("[telephone]\nkanji: 山田\nend\nfinish\n"));
  // The finish appears once here, behind both blocks, since the old capture had one.
  EXPECT_EQ(first.capture,
            capture("[telephone]\nkanji: 山田\nend\n[memo]\nkanji: メモ\nend\nfinish\n"));
}

TEST(ImportOnto, TheOldCapturesOtherBytesStayAsTheyAre) {
  const std::string old = capture("[telephone]\nkanji: 山田\nend\nfinish\n");
  // The last colon begins the record of the transfer end. Blank lines are put before it and one
  // line end after it, bytes that a capture rebuilt from its items would lose.
  const std::string odd =
      old.substr(0, old.rfind(':')) + "\r\n\r\n" + old.substr(old.rfind(':')) + "\r\n";
  const tools::OntoResult onto =
      tools::addOnto(odd, capture("[telephone]\nkanji: 佐藤\nend\nfinish\n"));
  const std::string items = capture("[telephone]\nkanji: 山田\nend\nkanji: 佐藤\nend\n");
  const std::string end = old.substr(old.rfind(':'));
  // The new item goes directly behind the old one, before the blank lines. These stay in front of
  // the end, and the line end behind it stays too.
  EXPECT_EQ(onto.capture, items + "\r\n\r\n\r\n" + end + "\r\n");
}

TEST(ImportBuild, AVcardBuildsThroughTheTextsEncodingAndNotesWhatIsLeftOut) {
  MemoryFileSystem files;
  files.put("P.vcf", "BEGIN:VCARD\r\nFN:山田\r\nTEL:03-1\r\nURL:x\r\nEND:VCARD\r\n");
  std::vector<std::string> notes;
  tools::BuildOptions options;
  // The options hold a callback that refers to the local notes; both live to the end of the test.
  options.note = [&](const std::string& note) { notes.push_back(note); };
  const tools::BuildResult result = tools::buildCapture(files, "P.vcf", "P.VEL", options);
  EXPECT_FALSE(result.refusal);
  EXPECT_FALSE(result.failure);
  // The vCard has no finish and asWritten is not set, so the build adds the transfer end itself.
  // The expected capture has to say it.
  EXPECT_EQ(files.content("P.VEL"),
            capture("[telephone]\nkanji: 山田\nsingle: 03-1\nend\nfinish\n"));
  // The build puts the file's name before the line, which the readers alone do not know.
  EXPECT_EQ(notes, (std::vector<std::string>{"P.vcf:4: card 1 (山田): URL left out"}));

  // --from names the format whatever the content says.
  files.put("T.txt", "BEGIN:VCARD\n");
  options.from = tools::InputFormat::Text;
  const tools::BuildResult text = tools::buildCapture(files, "T.txt", "T.VEL", options);
  // Must stop the test when there is no refusal, because the next line looks into it.
  ASSERT_TRUE(text.refusal);
  EXPECT_EQ(text.refusal->line, 1);
}

TEST(ImportBuild, OntoADamagedCaptureIsRefusedAndWritesNothing) {
  MemoryFileSystem files;
  files.put("P.vcf", "BEGIN:VCARD\r\nFN:山田\r\nEND:VCARD\r\n");
  // Without its transfer end the old capture counts as damaged here, though addOnto itself takes
  // such a capture as the tests above do. The check therefore belongs to the build.
  files.put("OLD.VEL", capture("[telephone]\nkanji: 佐藤\nend\n"));  // no end
  tools::BuildOptions options;
  options.onto = "OLD.VEL";
  const tools::BuildResult result = tools::buildCapture(files, "P.vcf", "NEW.VEL", options);
  ASSERT_TRUE(result.failure);
  // A search backwards from position 0 can match only at the start, so this compares the beginning
  // of the message and leaves its details open.
  EXPECT_EQ(result.failure->rfind("reading OLD.VEL: the capture is damaged", 0), 0u)
      << *result.failure;
  // The old capture is checked before the new file is written, so a failure leaves no half-made
  // capture behind.
  EXPECT_FALSE(files.written("NEW.VEL"));
}

}  // namespace
}  // namespace velna::testing
