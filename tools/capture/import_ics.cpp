/*
 * Turns the events of an iCalendar text into schedule items in one pass over its content lines.
 * readEvents keeps a stack of the open components and gathers the lines standing directly in an
 * event; at that event's END an EventReader made for it builds the item or leaves the event out.
 * What an event cannot give ends in a note and reading goes on, while broken grammar, broken
 * nesting or an overlong event sets the refusal, with the items read so far still in the result.
 */
#include "capture/import_ics.h"

#include <algorithm>
#include <array>

#include "base/text/shown_text.h"
#include "capture/content_lines.h"

namespace velna::tools {

namespace {

// Properties of an event that say nothing the organizer could hold.
constexpr std::array<std::string_view, 12> kFrame{
    "DTSTART", "SUMMARY",       "LOCATION", "UID",    "DTSTAMP", "SEQUENCE",
    "CREATED", "LAST-MODIFIED", "TRANSP",   "STATUS", "CLASS",   "PRIORITY"};

// True for an empty text as well, so callers settle the length first.
bool isDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An empty text is the only sign of failure: utc can be true beside it, since the Z is taken off
// before the digits are looked at.
struct Start {
  std::string text;  // the organizer's form; empty when DTSTART cannot be read
  bool utc = false;
};

// "19970408T100000" as "1997年04月08日 10:00", "19970408" as "1997年04月08日".
Start startOf(const ContentLine& line) {
  std::string_view value = line.value;
  Start start;
  // "19970408T100000Z" has 16 characters and becomes the 15 of the local form; a day with a Z has
  // 9 and is read as neither form.
  if (value.size() == 16 && value.back() == 'Z') {
    start.utc = true;
    value.remove_suffix(1);
  }
  const bool day = value.size() == 8 && isDigits(value);
  // The length is tested first, which keeps value[8] and the substr calls in range. The digits are
  // tested before std::stoi, which would throw on letters.
  const bool time = value.size() == 15 && value[8] == 'T' && isDigits(value.substr(0, 8)) &&
                    isDigits(value.substr(9));
  if (!day && !time) return start;
  const int month = std::stoi(std::string(value.substr(4, 2)));
  const int date = std::stoi(std::string(value.substr(6, 2)));
  if (month < 1 || month > 12 || date < 1 || date > 31) return start;
  start.text = std::string(value.substr(0, 4)) + "年" + std::string(value.substr(4, 2)) + "月" +
               std::string(value.substr(6, 2)) + "日";
  if (time) {
    // The seconds had to be digits but are dropped: "T100059" gives 10:00.
    const int hour = std::stoi(std::string(value.substr(9, 2)));
    const int minute = std::stoi(std::string(value.substr(11, 2)));
    if (hour > 23 || minute > 59) return Start{};
    start.text += " " + std::string(value.substr(9, 2)) + ":" + std::string(value.substr(11, 2));
  }
  return start;
}

// Passes over undecodable and cut lines, so a later readable one of the same name can serve. The
// pointer leads into `event` and holds only while that vector is unchanged.
const ContentLine* first(const std::vector<ContentLine>& event, std::string_view name) {
  for (const ContentLine& line : event) {
    if (line.name == name && !line.undecodable && !line.cut) return &line;
  }
  return nullptr;
}

// Serves a single event: item() sets who_, which begins each note, before leftOut uses it. The
// note function is held by reference and must outlive the reader.
class EventReader {
 public:
  EventReader(const ImportNote& note, int number) : note_(note), number_(number) {}

  std::optional<ImportedItem> item(const std::vector<ContentLine>& event) {
    ImportedItem item;
    item.mode = OrganizerMode::Schedule;
    // `event` must not be empty; its first line is the BEGIN.
    item.line = event.front().line;
    const ContentLine* summary = first(event, "SUMMARY");
    std::string text = summary ? unescapedText(summary->value) : std::string();
    who_ = "event " + std::to_string(number_) + (text.empty() ? "" : " (" + shownText(text) + ")");
    const ContentLine* dtstart = first(event, "DTSTART");
    const Start start = dtstart ? startOf(*dtstart) : Start{};
    // Returning here skips leftOut, so this one note stands for the whole event.
    if (start.text.empty()) {
      note_(item.line, who_ + ": left out (no DTSTART of a day or a day and time)");
      return std::nullopt;
    }
    if (start.utc) note_(dtstart->line, who_ + ": DTSTART is in UTC; its UTC time is kept");
    if (const ContentLine* location = first(event, "LOCATION")) {
      const std::string place = unescapedText(location->value);
      if (!place.empty()) text += "（" + place + "）";
    }
    (void)addField(item, FieldKind::SingleByte, start.text, "DTSTART", who_, dtstart->line, note_);
    // Without a SUMMARY the text may still be the bracketed place, and its notes then go to the
    // event's first line. Both addField results can be dropped: two fields stay far below
    // kImportedFields.
    if (!text.empty()) {
      (void)addField(item, FieldKind::Kanji, text, "SUMMARY", who_,
                     summary ? summary->line : item.line, note_);
    }
    for (const ContentLine& line : event) leftOut(line);
    return item;
  }

 private:
  void leftOut(const ContentLine& line) {
    if (line.name == "BEGIN" || line.name == "END") return;
    const bool frame = std::find(kFrame.begin(), kFrame.end(), line.name) != kFrame.end();
    // Properties in kFrame go unmentioned unless damaged, which is how an unreadable SUMMARY still
    // gets its note.
    if (frame && !line.undecodable && !line.cut) return;
    std::string why;
    if (line.name == "RRULE" || line.name == "RDATE") why = " (its first occurrence is kept)";
    // A later reason replaces an earlier one: an overlong RRULE is noted for its length.
    if (line.undecodable) why = " (" + *line.undecodable + ")";
    if (line.cut) why = " (longer than " + std::to_string(kLongestContentLine) + " bytes)";
    note_(line.line, who_ + ": " + line.name + " left out" + why);
  }

  const ImportNote& note_;
  int number_;
  std::string who_;
};

EncodeError refusal(int line, std::string reason) { return EncodeError{line, std::move(reason)}; }

}  // namespace

ImportRead readEvents(std::string_view text, const ImportNote& note) {
  ImportRead read;
  ContentLineReader reader(text);
  std::vector<std::string> open;   // the components begun and not ended, outermost first
  std::vector<int> openedAt;       // the line of each one's BEGIN
  std::vector<ContentLine> event;  // the lines of the open VEVENT
  ContentLine line;
  // Counts the events closed; the open one is number events + 1, and one left out keeps its
  // number.
  int events = 0;
  bool calendar = false;
  for (;;) {
    const ContentLineReader::Status status = reader.next(line);
    if (status == ContentLineReader::Status::Refused) {
      read.refusal = grammarRefusal(reader);
      return read;
    }
    if (status == ContentLineReader::Status::End) break;
    // Directly inside an event that stands directly in the calendar.
    const bool inEvent = open.size() == 2 && open.back() == "VEVENT";
    // inEvent was taken before the stack changes: at a BEGIN it tells of the parent, at an END of
    // the component being closed.
    if (line.name == "BEGIN") {
      const std::string component = uppercase(line.value);
      // Refuses both mismatches: an empty stack with anything but VCALENDAR, and a VCALENDAR on a
      // stack already begun.
      if (open.empty() != (component == "VCALENDAR")) {
        read.refusal = refusal(
            line.line, open.empty() ? "BEGIN:" + shownText(line.value) + " stands outside VCALENDAR"
                                    : "a calendar inside a calendar");
        return read;
      }
      // The eighth open component is still accepted, the ninth refused.
      if (open.size() == kMostNesting) {
        read.refusal = refusal(
            line.line, "components nested more than " + std::to_string(kMostNesting) + " deep");
        return read;
      }
      calendar = true;
      if (open.size() == 1 && component == "VEVENT") event.assign(1, line);
      // An alarm in an event or a VTODO in the calendar is noted; a VTIMEZONE, and whatever is
      // nested in a component left out, passes in silence.
      if (inEvent || (open.size() == 1 && component != "VEVENT" && component != "VTIMEZONE")) {
        note(line.line, (inEvent ? "event " + std::to_string(events + 1) + ": " : std::string()) +
                            shownText(component) + " left out");
      }
      open.push_back(component);
      openedAt.push_back(line.line);
      continue;
    }
    if (open.empty()) {
      read.refusal = refusal(line.line, line.name + " stands outside VCALENDAR");
      return read;
    }
    if (line.name == "END") {
      // The stack holds uppercase names, so "END:vevent" closes "BEGIN:VEVENT".
      if (uppercase(line.value) != open.back()) {
        const std::string shown = shownText(open.back());
        read.refusal = refusal(line.line, "END:" + shownText(line.value) + " closes " + shown +
                                              " (BEGIN:" + shown + ")");
        return read;
      }
      if (inEvent) {
        if (std::optional<ImportedItem> item = EventReader(note, ++events).item(event)) {
          read.items.push_back(std::move(*item));
        }
        event.clear();
      }
      open.pop_back();
      openedAt.pop_back();
      continue;
    }
    // Drops the calendar's own properties and the lines of nested components, so that an alarm's
    // SUMMARY is not taken for the event's.
    if (!inEvent) continue;
    if ((read.refusal = addComponentLine(event, std::move(line), "event"))) return read;
  }
  // Names the innermost open component, at the line of its BEGIN. An empty text has opened nothing
  // and is refused for want of a calendar.
  if (!open.empty()) {
    read.refusal =
        refusal(openedAt.back(), shownText(open.back()) + " has no END:" + shownText(open.back()));
  } else if (!calendar) {
    read.refusal = refusal(1, "no calendar (BEGIN:VCALENDAR) in it");
  }
  return read;
}

}  // namespace velna::tools
