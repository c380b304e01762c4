// The date (and time, and the end of a time range) of a schedule item, read
// from its text in the forms people write them:
//   1997年04月08日 10:00   1997/4/8 10:00   97-04-08   1997.4.8
//   4月8日, 4/8 (the year from `contextYear`: the year of the item before)
//   平成9年4月8日, H9.4.8, 平成元年1月8日, 昭和64年1月7日 (the eras 明治 M,
//     大正 T, 昭和 S, 平成 H, 令和 R, the letters in either case; 元 the
//     first year)
//   10:00, 10時, 10時30分, 10時半 after the date; a range 10:00～12:00
//     (also 〜, - and ~ between the times)
// Full-width digits, letters and signs count as their ASCII forms; a weekday
// in brackets after the date, (火) or （火曜日）, belongs to the date. Times
// are 24-hour, as the organizer writes them (00:00 to 23:59). A two-digit
// year is 1969 to 1999 from 69 up, else 2000 to 2068 (as POSIX strptime's
// %y reads it). The first date in the text is read; an impossible one (2月30日,
// month 13, 昭和65年, 平成元年1月7日: a day outside its era) is not read, and
// no part of it is then taken for another date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna::tools {

struct ScheduleDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to the month's last day
  // Both or neither: none for a whole day.
  std::optional<int> hour, minute;
  // The end of a time range, both or neither, only with a start time; it
  // may be earlier than the start (a range past midnight).
  std::optional<int> endHour, endMinute;
  bool yearFromContext = false;  // the year is `contextYear`, not written
};

struct ScheduleReading {
  std::optional<ScheduleDate> date;  // none: no date could be read
  // The text without the date part (date, weekday, times), the blanks
  // around that part made one (none at the ends); `text` itself when no
  // date was read.
  std::string rest;
};

// The number of days of `month` (1 to 12) in `year` of the Gregorian
// calendar.
[[nodiscard]] int daysInMonth(int year, int month);

// Reads the first date of `text` (UTF-8). A date without a year ("4月8日")
// takes `contextYear`, and is not read without one.
[[nodiscard]] ScheduleReading readScheduleDate(std::string_view text,
                                               std::optional<int> contextYear);

// A date's day in ISO 8601 ("1997-04-08"), its time or end time not shown.
[[nodiscard]] std::string isoDate(const ScheduleDate& date);

// A time of day in ISO 8601 without seconds ("10:00").
[[nodiscard]] std::string isoTime(int hour, int minute);

}  // namespace velna::tools
