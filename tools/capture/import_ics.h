// Events of iCalendar files (RFC 5545, content_lines.h) as schedule items:
// the day and time of DTSTART in the organizer's own form
// ("1997年04月08日 10:00", 24-hour; a day alone for an all-day event) in a
// single-byte field, then SUMMARY with LOCATION after it in brackets
// ("歓迎会（新宿）") in a double-byte field. A time is kept as the calendar
// writes it: one with TZID is its local time in that zone, a floating one
// as it stands, one in UTC ("...Z") its UTC time, noted. A recurring event
// gives its first occurrence, and its recurrence is noted as left out, as
// are the properties the organizer has no place for (DTEND, DESCRIPTION,
// alarms, ...) and the components other than events (VTODO, VJOURNAL).
#pragma once

#include <string_view>

#include "capture/import_items.h"

namespace velna::tools {

// The events of `text`, in order. Lines outside VCALENDAR, components
// nested more than kMostNesting deep, an END that closes another component
// than the open one and a component left open refuse the file.
[[nodiscard]] ImportRead readEvents(std::string_view text, const ImportNote& note);

inline constexpr std::size_t kMostNesting = 8;

}  // namespace velna::tools
