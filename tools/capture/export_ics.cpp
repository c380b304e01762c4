/*
 * Turns schedule items into the components of one iCalendar calendar. The constructor writes the
 * calendar's head, item() writes one complete component for each schedule item that ItemExport
 * hands over, and finish() writes the closing line, so it has to be the last call. An item's
 * joined field text goes to readScheduleDate, and whether that finds a date decides between VEVENT
 * and VTODO. The year of the last date read is carried from item to item, so the order of the
 * items affects the dates.
 */
#include "capture/export_ics.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/text/shown_text.h"
#include "backup/mode_table.h"
#include "capture/content_line_writer.h"
#include "capture/output_files.h"
#include "capture/schedule_dates.h"

namespace velna::tools {

namespace {

constexpr std::int64_t kLastSecond = 253402300799;  // 9999-12-31 23:59:59

// A TEXT value: backslash, semicolon, comma and line end escaped.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The line end is dealt with first and skips the rest, so that the backslash it adds is not
    // escaped again.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\\' || c == ';' || c == ',') out += '\\';
    out += c;
  }
  return out;
}

// The item's fields, each without the blanks at its ends, joined by one
// blank; empty ones left out. Through escapedControls when `shown`.
std::string itemText(const ExportItem& item, bool shown) {
  std::string text;
  for (const ItemField& field : item.fields) {
    // Held in a named string because the trimmed view below points into it.
    const std::string part = shown ? escapedControls(field.text) : field.text;
    const std::string_view kept = trimmedBlanks(part);
    if (kept.empty()) continue;
    if (!text.empty()) text += ' ';
    text += kept;
  }
  return text;
}

// 64-bit FNV-1a of the item's number and its fields' kinds and texts.
std::uint64_t itemHash(const ExportItem& item) {
  // UIDs are built from this value: a change to what is hashed, or to its order, gives the same
  // capture new UIDs, and a calendar imported earlier no longer matches.
  std::uint64_t hash = 14695981039346656037ULL;
  auto add = [&](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ULL;
    }
  };
  add(std::to_string(item.number));
  for (const ItemField& field : item.fields) {
    add(std::string(1, static_cast<char>('0' + static_cast<int>(field.kind))));
    // The length and the colon keep the borders between fields in the hash: "ab", "c" goes in as
    // 2:ab and 1:c, "a", "bc" as 1:a and 2:bc.
    add(std::to_string(field.text.size()));
    add(":");
    add(field.text);
  }
  return hash;
}

std::string uidOf(const ExportItem& item) {
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(itemHash(item)));
  return std::string(hash) + "-" + std::to_string(item.number) + "@velna-capture";
}

std::string dateValue(int year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::string timeValue(int hour, int minute) {
  char text[40];
  std::snprintf(text, sizeof text, "T%02d%02d00", hour, minute);
  return text;
}

// The date after `date`'s day, as a DATE value.
std::string nextDay(const ScheduleDate& date) {
  int year = date.year;
  int month = date.month;
  int day = date.day + 1;
  // For 2023-12-31 the day becomes 32, past 31, so day and month wrap and the result is 20240101.
  if (day > daysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return dateValue(year, month, day);
}

// DTSTART and DTEND of an event.
std::vector<std::string> eventTimes(const ScheduleDate& date) {
  const std::string day = dateValue(date.year, date.month, date.day);
  // An hour without a minute is not enough for a timed event; it becomes a whole day.
  if (!date.hour || !date.minute) return {"DTSTART;VALUE=DATE:" + day};
  std::vector<std::string> lines{"DTSTART:" + day + timeValue(*date.hour, *date.minute)};
  if (date.endHour && date.endMinute) {
    // Compared as minutes since midnight: 23:00 to 01:30 is 1380 and 90, so the end falls on the
    // next day.
    const int start = *date.hour * 60 + *date.minute;
    const int end = *date.endHour * 60 + *date.endMinute;
    if (end != start) {
      lines.push_back("DTEND:" + (end < start ? nextDay(date) : day) +
                      timeValue(*date.endHour, *date.endMinute));
    }
  }
  return lines;
}

}  // namespace

std::string utcDateTime(std::int64_t seconds) {
  // With negative values clamped away, the divisions below, which cut towards zero, all round down
  // as the date arithmetic needs.
  seconds = std::clamp<std::int64_t>(seconds, 0, kLastSecond);
  const std::int64_t days = seconds / 86400;
  const std::int64_t time = seconds % 86400;
  // The civil date of a day count (H. Hinnant's days-to-civil), from
  // 0000-03-01, so that a leap day ends its year.
  const std::int64_t shifted = days + 719468;
  // An era is 400 years, 146097 days, after which the Gregorian calendar repeats. Second 0 gives
  // shifted 719468, era 4 and dayOfEra 135080.
  const std::int64_t era = shifted / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0. Second 0 has yearOfEra 369 and dayOfYear 306, so monthIndex is
  // 10 and the date January 1; January and February belong to the next civil year, hence 369 +
  // 1600 + 1 = 1970.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  char text[80];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", year, month, day,
                static_cast<int>(time / 3600), static_cast<int>(time / 60 % 60),
                static_cast<int>(time % 60));
  return text;
}

IcsExport::IcsExport(ExportWriter& out, std::string stamp, Note note)
    : out_(out), stamp_(std::move(stamp)), note_(std::move(note)) {
  out_.put("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velna//velna-capture//JA\r\n"
           "CALSCALE:GREGORIAN\r\n");
}

void IcsExport::finish() {
  // The base goes first, as it may still hand over an unfinished item, whose component must stand
  // before the calendar's end.
  ItemExport::finish();
  out_.put("END:VCALENDAR\r\n");
}

void IcsExport::put(std::string_view line) { out_.put(foldedContentLine(line)); }

void IcsExport::item(const ExportItem& item) {
  if (item.mode != OrganizerMode::Schedule) return;
  const std::string text = itemText(item, true);
  const ScheduleReading reading = readScheduleDate(text, contextYear_);
  const std::string named = "schedule item " + std::to_string(item.number) + " (" +
                            shownText(itemText(item, false)) + "): ";
  const char* component = reading.date ? "VEVENT" : "VTODO";
  out_.put(std::string("BEGIN:") + component + "\r\n");
  put("UID:" + uidOf(item));
  put("DTSTAMP:" + stamp_);
  std::string summary = text;
  if (reading.date) {
    for (const std::string& line : eventTimes(*reading.date)) put(line);
    if (!reading.rest.empty()) summary = reading.rest;
    if (reading.date->yearFromContext && note_) {
      note_(named + "the year of " + isoDate(*reading.date) + " taken from the item before");
    }
    // Items without a date leave this alone, so a later date without a year still gets the year of
    // the last one read.
    contextYear_ = reading.date->year;
  } else if (note_) {
    note_(named + "no date read; written as a to-do without a date");
  }
  if (summary.empty()) summary = std::string(modeName(OrganizerMode::Schedule)) + " " +
                                 std::to_string(item.number);
  put("SUMMARY:" + escaped(summary));
  if (item.marked) put("CATEGORIES:" + std::string(kMarkedCategory));
  out_.put(std::string("END:") + component + "\r\n");
}

}  // namespace velna::tools
