// The schedule date reader: the forms of dates and times it reads, what it
// leaves as the item's text, and the impossible dates it does not read.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "capture/schedule_dates.h"

namespace velna::testing {
namespace {

// A reading as one line: "1997-04-08 10:00-12:00 | rest", the time parts
// only where read, "(year from context)" for a year not written, and
// "not read | rest" for none.
std::string described(const tools::ScheduleReading& reading) {
  if (!reading.date) return "not read | " + reading.rest;
  const tools::ScheduleDate& d = *reading.date;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  std::string out = text;
  if (d.hour.has_value() != d.minute.has_value()) out += " (hour and minute apart)";
  if (d.hour && d.minute) {
    std::snprintf(text, sizeof text, " %02d:%02d", *d.hour, *d.minute);
    out += text;
  }
  if (d.endHour.has_value() != d.endMinute.has_value() || (d.endHour && !d.hour)) {
    out += " (a broken end)";
  }
  if (d.endHour && d.endMinute) {
    std::snprintf(text, sizeof text, "-%02d:%02d", *d.endHour, *d.endMinute);
    out += text;
  }
  if (d.yearFromContext) out += " (year from context)";
  return out + " | " + reading.rest;
}

struct DateCase {
  std::string text;
  std::optional<int> contextYear;
  std::string expected;
};

TEST(ScheduleDates, ReadsTheFormsPeopleWrite) {
  const DateCase cases[] = {
      {"1997年04月08日 10:00 営業会議", std::nullopt, "1997-04-08 10:00 | 営業会議"},
      {"1997/4/8 10:00", std::nullopt, "1997-04-08 10:00 | "},
      {"97-04-08", std::nullopt, "1997-04-08 | "},
      {"05.1.2 初詣", std::nullopt, "2005-01-02 | 初詣"},
      {"68/12/31", std::nullopt, "2068-12-31 | "},
      {"69/1/1", std::nullopt, "1969-01-01 | "},
      {"4月8日 歯医者", 1997, "1997-04-08 (year from context) | 歯医者"},
      {"歯医者 4/8 15:00", 1998, "1998-04-08 15:00 (year from context) | 歯医者"},
      {"平成9年4月8日", std::nullopt, "1997-04-08 | "},
      {"H9.4.8 会議", std::nullopt, "1997-04-08 | 会議"},
      {"h9/4/8", std::nullopt, "1997-04-08 | "},
      {"昭和64年1月7日", std::nullopt, "1989-01-07 | "},
      {"平成元年1月8日", std::nullopt, "1989-01-08 | "},
      {"令和元年5月1日 即位", std::nullopt, "2019-05-01 | 即位"},
      {"R2.2.29", std::nullopt, "2020-02-29 | "},
      {"明治45年7月29日", std::nullopt, "1912-07-29 | "},
      {"大正元年7月30日", std::nullopt, "1912-07-30 | "},
      {"T15.12.24", std::nullopt, "1926-12-24 | "},
      {"S1.12.25", std::nullopt, "1926-12-25 | "},
      {"M1.1.1", std::nullopt, "1868-01-01 | "},
      {"1997年4月8日 10時30分 打合せ", std::nullopt, "1997-04-08 10:30 | 打合せ"},
      {"1997年4月8日 9時 朝礼", std::nullopt, "1997-04-08 09:00 | 朝礼"},
      {"1997年4月8日 9時半", std::nullopt, "1997-04-08 09:30 | "},
      {"1997/4/8 10:00～12:00 会議", std::nullopt, "1997-04-08 10:00-12:00 | 会議"},
      {"1997/4/8 10:00〜12:00", std::nullopt, "1997-04-08 10:00-12:00 | "},
      {"1997/4/8 10:00 - 12:30", std::nullopt, "1997-04-08 10:00-12:30 | "},
      {"1997/4/8 22:00~2:00 夜勤", std::nullopt, "1997-04-08 22:00-02:00 | 夜勤"},
      {"1997/4/8 10時～11時半", std::nullopt, "1997-04-08 10:00-11:30 | "},
      {"１９９７年０４月０８日　１０：００", std::nullopt, "1997-04-08 10:00 | "},
      {"Ｈ９．４．８", std::nullopt, "1997-04-08 | "},
      {"４月８日（火）　１８：３０　歓迎会", 1997, "1997-04-08 18:30 (year from context) | 歓迎会"},
      {"1997/4/8(火曜日) 0:00", std::nullopt, "1997-04-08 00:00 | "},
      {"1997年 4月 8日", std::nullopt, "1997-04-08 | "},
      {"会議　1997/4/8 10:00　第２会議室", std::nullopt, "1997-04-08 10:00 | 会議 第２会議室"},
      {"2000/2/29", std::nullopt, "2000-02-29 | "},
      {"1997/4/8 23:59", std::nullopt, "1997-04-08 23:59 | "},
      // A time that is no 24-hour time stays in the text; so does an end
      // that is none.
      {"1997/4/8 24:00", std::nullopt, "1997-04-08 | 24:00"},
      {"1997/4/8 10:60", std::nullopt, "1997-04-08 | 10:60"},
      {"1997/4/8 10:00～25:00", std::nullopt, "1997-04-08 10:00 | ～25:00"},
      // The first possible date, past the impossible ones.
      {"1997/2/30 1997/3/1", std::nullopt, "1997-03-01 | 1997/2/30"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(described(tools::readScheduleDate(c.text, c.contextYear)), c.expected) << c.text;
  }
}

TEST(ScheduleDates, DoesNotReadImpossibleDatesNorTakesTheirParts) {
  const DateCase cases[] = {
      {"1997年2月30日 会議", 1997, "not read | 1997年2月30日 会議"},
      {"1997/13/1", 1997, "not read | 1997/13/1"},
      {"1997/0/10", 1997, "not read | 1997/0/10"},
      {"1900/2/29", std::nullopt, "not read | 1900/2/29"},
      {"2月30日", 1997, "not read | 2月30日"},
      {"1997年4月31日", std::nullopt, "not read | 1997年4月31日"},
      // An era's year past its end, a day outside its era, and the year
      // that is no year: no part is read as a two-digit year or a month.
      {"昭和65年1月1日", std::nullopt, "not read | 昭和65年1月1日"},
      {"昭和64年1月8日", std::nullopt, "not read | 昭和64年1月8日"},
      {"平成元年1月7日", std::nullopt, "not read | 平成元年1月7日"},
      {"平成32年1月1日", std::nullopt, "not read | 平成32年1月1日"},
      {"H31.5.1", std::nullopt, "not read | H31.5.1"},
      {"大正16年1月1日", std::nullopt, "not read | 大正16年1月1日"},
      {"平成0年1月8日", std::nullopt, "not read | 平成0年1月8日"},
      // No year to go with the month and day.
      {"4月8日 歯医者", std::nullopt, "not read | 4月8日 歯医者"},
      {"4/8", std::nullopt, "not read | 4/8"},
      // What only looks like a date.
      {"03-3211-4567", 1997, "not read | 03-3211-4567"},
      {"197/4/8", 1997, "not read | 197/4/8"},
      {"19970/4/8", 1997, "not read | 19970/4/8"},
      {"1997/4/8/9", 1997, "not read | 1997/4/8/9"},
      {"10:00 会議", 1997, "not read | 10:00 会議"},
      {"ABH9.4.8", std::nullopt, "not read | ABH9.4.8"},
      {"", 1997, "not read | "},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(described(tools::readScheduleDate(c.text, c.contextYear)), c.expected) << c.text;
  }
}

TEST(ScheduleDates, AWrittenYearIsReadWhateverTheContext) {
  const tools::ScheduleReading reading = tools::readScheduleDate("1999年12月31日", 1997);
  EXPECT_EQ(described(reading), "1999-12-31 | ");
}

TEST(ScheduleDates, ADayAndATimeAreWrittenInIso8601WithTheirZeros) {
  tools::ScheduleDate date;
  date.year = 1997;
  date.month = 4;
  date.day = 8;
  date.hour = 9;
  date.minute = 5;
  EXPECT_EQ(tools::isoDate(date), "1997-04-08");
  EXPECT_EQ(tools::isoTime(9, 5), "09:05");
  EXPECT_EQ(tools::isoTime(23, 59), "23:59");
  date.year = 868;
  EXPECT_EQ(tools::isoDate(date), "0868-04-08");
}

}  // namespace
}  // namespace velna::testing
