// The iCalendar export (RFC 5545; UTF-8, CR LF, lines folded at 75 bytes,
// never inside a character): one VCALENDAR whose components are the
// schedule's items, in their order; the items of other blocks are left out.
// An item's fields, each through escapedControls (output_files.h) and
// without the blanks at its ends, are its text, joined by one blank; its
// date is read from that text (schedule_dates.h), with the year of the
// item before it for a date written without one. An item with a date is a
// VEVENT: DTSTART in floating local time (no time zone), or a whole day
// (VALUE=DATE) where no time is written; DTEND at the end of a time range,
// on the next day where the end is earlier than the start, none where it
// is the start; SUMMARY the text without its date (the whole text where
// nothing else is left). An item without a date is never dropped: it is a
// VTODO without one, its SUMMARY the whole text ("schedule N" for an empty
// item). Every component has a UID made of its item's number and a hash of
// its fields, so the same capture gives the same UIDs, the DTSTAMP given,
// and, when it is marked, CATEGORIES:マーク付.
// A capture without schedule items gives a calendar without components,
// which the importers take as an empty one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/export_items.h"
#include "capture/export_writer.h"

namespace velna::tools {

// A DATE-TIME in UTC ("19970408T013000Z") of `seconds` since 1970-01-01
// 00:00 UTC, held to 1970 through 9999.
[[nodiscard]] std::string utcDateTime(std::int64_t seconds);

class IcsExport final : public ItemExport {
 public:
  // Told, in the order of the items, each item whose year was taken from the
  // item before and each one without a date: "schedule item N (TEXT): ...",
  // TEXT through shownText (base/text/shown_text.h).
  using Note = std::function<void(std::string_view)>;

  // Writes the calendar's head to `out`, which must outlive the export;
  // `stamp` is every component's DTSTAMP (utcDateTime).
  IcsExport(ExportWriter& out, std::string stamp, Note note);
  // Hands over an unfinished item and ends the calendar.
  void finish();

 protected:
  void item(const ExportItem& item) override;

 private:
  void put(std::string_view line);

  ExportWriter& out_;
  const std::string stamp_;
  const Note note_;
  std::optional<int> contextYear_;  // of the last item whose date was read
};

}  // namespace velna::tools
