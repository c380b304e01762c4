// The iCalendar export: the calendar's frame, an event per item whose date is
// read, a to-do and a note for each other one, escaped and folded lines,
// UIDs that stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/export_ics.h"
#include "capture/export_writer.h"
#include "support/fakes.h"
#include "support/utf8_points.h"

namespace velna::testing {
namespace {

// A fixed time handed to the export, so that two runs over the same items can be compared byte for
// byte. It is the second 860461800 of the last test.
constexpr std::string_view kStamp = "19970408T011000Z";

// Initialised in the order mode, fields, marked, so a case can leave out the mark.
struct Item {
  OrganizerMode mode = OrganizerMode::Schedule;
  std::vector<std::pair<FieldKind, std::string>> fields;
  bool marked = false;
};

struct Calendar {
  std::string output;
  std::vector<std::string> notes;
};

// What the export writes for the items, each in a block of its own mode
// (a new block where the mode changes).
Calendar exported(const std::vector<Item>& items) {
  MemoryFileSystem files;
  Opened<OutputFile> out = files.create("OUT");
  // Declared before the inner scope because the export's note callback holds a reference to it,
  // and notes may come as late as finish.
  Calendar calendar;
  {
    tools::ExportWriter writer(*out.file);
    tools::IcsExport ics(writer, std::string(kStamp),
                         [&](std::string_view note) { calendar.notes.emplace_back(note); });
    // Empty at first, so the first item opens a block whatever its mode. Later items of the same
    // mode join that block, and the export counts on through them.
    std::optional<OrganizerMode> mode;
    for (const Item& item : items) {
      if (item.mode != mode) ics.block({item.mode, "40", {}});
      mode = item.mode;
      for (const auto& [kind, text] : item.fields) {
        tools::ExportField field;
        field.kind = kind;
        field.text = text;
        ics.field(field);
      }
      ics.itemEnd({item.marked, {}});
    }
    // Comes before the writer's close, and the output is read after both are gone.
    ics.finish();
    EXPECT_FALSE(writer.close(false));
  }
  calendar.output = files.content("OUT");
  return calendar;
}

// The physical lines of an output, each without its CR LF; a last line
// without one is told.
std::vector<std::string> physicalLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    // Splits at CR LF alone. A bare LF stays inside its line, where the comparison with the
    // expected line fails on it.
    const std::size_t end = output.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back("no CR LF after: " + output.substr(at));
      break;
    }
    lines.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The content lines of the components, unfolded, UID and DTSTAMP left out
// (checked on their own); the calendar's frame must be whole.
std::vector<std::string> componentLines(const Calendar& calendar) {
  // Unfolds the physical lines first, then checks the frame, then drops the lines that differ from
  // item to item or are checked elsewhere.
  std::vector<std::string> lines;
  for (const std::string& line : physicalLines(calendar.output)) {
    // A leading space marks a continuation. Exactly one character is dropped, so a space that
    // belongs to the text survives the fold. On the very first line there is nothing to continue,
    // and back() on an empty vector would be undefined.
    if (line.starts_with(" ") && !lines.empty()) {
      lines.back() += line.substr(1);
    } else {
      lines.push_back(line);
    }
  }
  const std::vector<std::string> head{"BEGIN:VCALENDAR", "VERSION:2.0",
                                      "PRODID:-//velna//velna-capture//JA", "CALSCALE:GREGORIAN"};
  // The size is tested first because std::equal reads as many lines as the head has. One more is
  // needed for the END line.
  if (lines.size() < head.size() + 1 || !std::equal(head.begin(), head.end(), lines.begin()) ||
      lines.back() != "END:VCALENDAR") {
    // A single line with the whole output in it matches no expected list, and so shows the output
    // in the failure.
    return {"not one calendar: " + calendar.output};
  }
  std::vector<std::string> inner;
  for (std::size_t i = head.size(); i + 1 < lines.size(); ++i) {
    // The stamp is left out only when it is exactly the one handed in; a wrong one stays in the
    // list and fails the comparison.
    if (lines[i].starts_with("UID:") || lines[i] == "DTSTAMP:" + std::string(kStamp)) continue;
    inner.push_back(lines[i]);
  }
  return inner;
}

constexpr FieldKind kKanji = FieldKind::Kanji;
constexpr FieldKind kSingle = FieldKind::SingleByte;

// An empty list of lines means that the item gives no component at all.
struct ComponentCase {
  Item item;
  std::vector<std::string> lines;
};

TEST(IcsExport, AnItemWithADateIsAnEventAndOneWithoutATodo) {
  // An end earlier than its start falls on the next day: 22:00-1:30 on 1997/12/31 ends on
  // 1998/01/01. An end equal to the start is left out. H9 is the year 1997. The date need not be
  // in the first field. CR and LF are first made visible as \x0D\x0A, and then their backslashes
  // are doubled as iCalendar text needs it. A blank text gives the summary "schedule 1", and an
  // item outside the schedule gives nothing, date or not.
  const ComponentCase cases[] = {
      {{OrganizerMode::Schedule, {{kSingle, "1997年04月08日 10:00"}, {kKanji, "営業会議　第２会議室"}}, true},
       {"BEGIN:VEVENT", "DTSTART:19970408T100000", "SUMMARY:営業会議　第２会議室",
        "CATEGORIES:マーク付", "END:VEVENT"}},
      {{OrganizerMode::Schedule, {{kSingle, "1997/4/8"}, {kKanji, "創立記念日"}}},
       {"BEGIN:VEVENT", "DTSTART;VALUE=DATE:19970408", "SUMMARY:創立記念日", "END:VEVENT"}},
      {{OrganizerMode::Schedule, {{kSingle, "H9.4.8 10:00～12:30"}, {kKanji, "会議"}}},
       {"BEGIN:VEVENT", "DTSTART:19970408T100000", "DTEND:19970408T123000", "SUMMARY:会議",
        "END:VEVENT"}},
      {{OrganizerMode::Schedule, {{kSingle, "1997/12/31 22:00-1:30 夜勤"}}},
       {"BEGIN:VEVENT", "DTSTART:19971231T220000", "DTEND:19980101T013000", "SUMMARY:夜勤",
        "END:VEVENT"}},
      {{OrganizerMode::Schedule, {{kSingle, "1997/4/8 10:00-10:00 点呼"}}},
       {"BEGIN:VEVENT", "DTSTART:19970408T100000", "SUMMARY:点呼", "END:VEVENT"}},
      // Only a date: the text is the summary, date and all.
      {{OrganizerMode::Schedule, {{kSingle, "1997/4/8 10:00"}}},
       {"BEGIN:VEVENT", "DTSTART:19970408T100000", "SUMMARY:1997/4/8 10:00", "END:VEVENT"}},
      {{OrganizerMode::Schedule, {{kKanji, "いつか旅行; 北海道, 札幌\\"}}, true},
       {"BEGIN:VTODO", "SUMMARY:いつか旅行\\; 北海道\\, 札幌\\\\", "CATEGORIES:マーク付",
        "END:VTODO"}},
      {{OrganizerMode::Schedule, {{kKanji, "a\r\nb"}, {kSingle, "1997/4/8"}}},
       {"BEGIN:VEVENT", "DTSTART;VALUE=DATE:19970408", "SUMMARY:a\\\\x0D\\\\x0Ab", "END:VEVENT"}},
      {{OrganizerMode::Schedule, {{kKanji, "　"}}},
       {"BEGIN:VTODO", "SUMMARY:schedule 1", "END:VTODO"}},
      {{OrganizerMode::Telephone, {{kKanji, "1997/4/8 山田"}}}, {}},
  };
  for (const ComponentCase& c : cases) {
    // Joined for the failure message alone, to tell which case it was.
    std::string shown;
    for (const auto& [kind, text] : c.item.fields) shown += text + " | ";
    EXPECT_EQ(componentLines(exported({c.item})), c.lines) << shown;
  }
}

TEST(IcsExport, TheYearOfTheItemBeforeAndAMissingDateAreNoted) {
  // The first item has no year and none before it to take one from, so it stays without a date.
  // The last takes 1997 from item 3, past item 4 that has no date.
  const Calendar calendar = exported({
      {OrganizerMode::Schedule, {{kKanji, "4月1日 入社式"}}},
      {OrganizerMode::Schedule, {{kSingle, "1997/3/31"}, {kKanji, "年度末"}}},
      {OrganizerMode::Schedule, {{kKanji, "4月8日"}, {kKanji, "花見"}}},
      {OrganizerMode::Schedule, {{kKanji, "いつか\x1B[2J旅行"}}},
      {OrganizerMode::Schedule, {{kSingle, "5/3 14時"}, {kKanji, "帰省"}}},
  });
  EXPECT_EQ(componentLines(calendar),
            (std::vector<std::string>{
                "BEGIN:VTODO", "SUMMARY:4月1日 入社式", "END:VTODO",
                "BEGIN:VEVENT", "DTSTART;VALUE=DATE:19970331", "SUMMARY:年度末", "END:VEVENT",
                "BEGIN:VEVENT", "DTSTART;VALUE=DATE:19970408", "SUMMARY:花見", "END:VEVENT",
                "BEGIN:VTODO", "SUMMARY:いつか\\\\x1B[2J旅行", "END:VTODO",
                "BEGIN:VEVENT", "DTSTART:19970503T140000", "SUMMARY:帰省", "END:VEVENT"}));
  // The notes number the items from 1 within the schedule and quote their fields joined by a
  // space. Control characters are made visible here too, but the backslash stays single, since a
  // note is no iCalendar text. Item 2, with its own year, gives no note.
  EXPECT_EQ(calendar.notes,
            (std::vector<std::string>{
                "schedule item 1 (4月1日 入社式): no date read; written as a to-do without a date",
                "schedule item 3 (4月8日 花見): the year of 1997-04-08 taken from the item before",
                "schedule item 4 (いつか\\x1B[2J旅行): no date read; written as a to-do without a date",
                "schedule item 5 (5/3 14時 帰省): the year of 1997-05-03 taken from the item before"}));
}

TEST(IcsExport, LinesAreFoldedAt75BytesNeverInsideACharacter) {
  std::string text;
  // 14 letters of one byte and 26 kanji of three make 92 bytes, 100 with "SUMMARY:", so the line
  // must be folded once.
  for (int i = 0; i < 40; ++i) text += i % 3 == 0 ? "a" : "会";
  const Calendar calendar = exported({{OrganizerMode::Schedule, {{kSingle, "1997/4/8"}, {kKanji, text}}}});
  const std::vector<std::string> lines = physicalLines(calendar.output);
  std::size_t continued = 0;
  for (const std::string& line : lines) {
    // Counts bytes, with the leading space of a continuation but without the CR LF.
    EXPECT_LE(line.size(), 75U) << line;
    // Each physical line is decoded on its own: a character split by the fold would be a fault in
    // both halves.
    EXPECT_FALSE(utf8Points(line).fault) << line;
    if (line.starts_with(" ")) ++continued;
  }
  // Without a continuation the two checks above would say nothing about folding.
  EXPECT_GE(continued, 1U) << calendar.output;
  EXPECT_EQ(componentLines(calendar),
            (std::vector<std::string>{"BEGIN:VEVENT", "DTSTART;VALUE=DATE:19970408",
                                      "SUMMARY:" + text, "END:VEVENT"}));
}

// The UID lines of a calendar, in order.
std::vector<std::string> uids(const Calendar& calendar) {
  std::vector<std::string> found;
  for (const std::string& line : physicalLines(calendar.output)) {
    // Takes the physical line, so a UID that was folded would lack its end and fail the check of
    // its suffix.
    if (line.starts_with("UID:")) found.push_back(line);
  }
  return found;
}

TEST(IcsExport, EveryComponentHasAUidThatTheSameItemsGiveAgain) {
  // The first two items are the same on purpose: their UIDs must differ all the same. The third is
  // a to-do, which needs a UID as well.
  const std::vector<Item> items{
      {OrganizerMode::Schedule, {{kSingle, "1997/4/8"}, {kKanji, "会議"}}},
      {OrganizerMode::Schedule, {{kSingle, "1997/4/8"}, {kKanji, "会議"}}},
      {OrganizerMode::Schedule, {{kKanji, "日付なし"}}},
  };
  const Calendar calendar = exported(items);
  const std::vector<std::string> first = uids(calendar);
  ASSERT_EQ(first.size(), 3U) << calendar.output;
  // A second export from the start must give the same UIDs, so that a calendar that imports both
  // can recognise the entries.
  EXPECT_EQ(uids(exported(items)), first);
  for (std::size_t i = 0; i < first.size(); ++i) {
    // The suffix is the item's number, counted from 1, which is what keeps equal items apart.
    EXPECT_TRUE(first[i].ends_with("-" + std::to_string(i + 1) + "@velna-capture")) << first[i];
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]);
  }
  std::vector<Item> changed = items;
  // A changed text must change the UID of its own item and leave that of the item after it as it
  // was.
  changed[0].fields[1].second = "会議室";
  const std::vector<std::string> again = uids(exported(changed));
  ASSERT_EQ(again.size(), 3U);
  EXPECT_NE(again[0], first[0]);
  EXPECT_EQ(again[1], first[1]);
  // Four lines of the frame, BEGIN:VEVENT and the UID come before, so index 6 is the stamp.
  // componentLines drops that line, so its presence is checked here.
  EXPECT_EQ(physicalLines(calendar.output)[6], "DTSTAMP:" + std::string(kStamp));
}

TEST(IcsExport, AnExportOfNoScheduleIsAnEmptyCalendar) {
  // The memo's text begins with a date, yet a block other than the schedule gives no event. The
  // frame is written all the same, each line with its CR LF.
  EXPECT_EQ(exported({{OrganizerMode::Memo, {{kKanji, "1997/4/8 メモ"}}}}).output,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velna//velna-capture//JA\r\n"
            "CALSCALE:GREGORIAN\r\nEND:VCALENDAR\r\n");
}

TEST(IcsExport, UtcDateTimeOfSecondsSince1970) {
  // The cases include a leap day in a century year and the last second of a leap year. Times
  // outside 1970 to 9999 are held at the nearer end: -1 gives the first second, and one past the
  // last second of 9999 gives that second again, so the year keeps its four digits.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "19700101T000000Z"},
      {860461800, "19970408T011000Z"},
      {951782400, "20000229T000000Z"},
      {1735689599, "20241231T235959Z"},
      {253402300799, "99991231T235959Z"},
      {253402300800, "99991231T235959Z"},
      {-1, "19700101T000000Z"},
  };
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(tools::utcDateTime(seconds), expected) << seconds;
  }
}

}  // namespace
}  // namespace velna::testing
