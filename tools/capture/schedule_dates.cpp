/*
 * Finds the first readable date in a text, with the weekday and times written right after it, and
 * returns it together with the text left over. The text is first decoded into characters that keep
 * their byte offsets, so matching works on ASCII forms while the cut is made in the original
 * bytes. At each position an era date is tried before a western one. A match without a valid day
 * is stepped over whole, and the search goes on behind it. The matching functions work on a copy
 * of the scanner and move the caller's only when the whole form has matched.
 */
#include "capture/schedule_dates.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include "base/text/shown_text.h"

namespace velna::tools {

namespace {

// One character of the text, a full-width form as its ASCII one, and the
// byte where it starts.
struct Character {
  char32_t c = 0;
  std::size_t at = 0;
};

char32_t narrowed(char32_t c) {
  // Full-width forms lie 0xFEE0 above their ASCII ones: U+FF11 (１) becomes U+0031 (1). The
  // matching code below relies on this and compares with ASCII digits, brackets and separators
  // only.
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;  // ！ to ～
  if (c == 0x3000) return U' ';
  if (c == 0x301C) return U'~';  // 〜
  return c;
}

std::vector<Character> charactersOf(std::string_view text) {
  std::vector<Character> characters;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8Length(text.substr(at));
    // A length of 0 stands for bytes that don't decode: one byte becomes U+FFFD, which no date
    // form contains, and the loop moves on by 1, so it ends on malformed input too.
    const char32_t c = length == 0 ? char32_t{0xFFFD} : codePoint(text.substr(at, length));
    characters.push_back({narrowed(c), at});
    at += length == 0 ? 1 : length;
  }
  return characters;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
char32_t upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 0x20 : c; }

struct Day {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool before(const Day& a, const Day& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// The month's range has to be tested before daysInMonth is called, since that function uses the
// month as an array index.
bool possible(const Day& d) {
  return d.year >= 1 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= daysInMonth(d.year, d.month);
}

// The eras, each from its first day to its last. 明治 counts from the
// start of 1868, the year the era's proclamation named its first.
struct Era {
  std::u32string_view name;
  char32_t letter;
  Day first;
  Day last;
};
// Each era starts the day after the one before it ends, so a day belongs to one era at most.
// Letters are stored in upper case because eraDate compares them with upper().
constexpr std::array<Era, 5> kEras{{
    {U"明治", U'M', {1868, 1, 1}, {1912, 7, 29}},
    {U"大正", U'T', {1912, 7, 30}, {1926, 12, 24}},
    {U"昭和", U'S', {1926, 12, 25}, {1989, 1, 7}},
    {U"平成", U'H', {1989, 1, 8}, {2019, 4, 30}},
    {U"令和", U'R', {2019, 5, 1}, {9999, 12, 31}},
}};

// A position in a character vector that must outlive it. Copies are cheap and share the vector, so
// a function can try a form on a copy and assign it back on success; the pointer, unlike a
// reference, keeps that assignment possible.
class Scanner {
 public:
  Scanner(const std::vector<Character>& characters, std::size_t at)
      : characters_(&characters), at_(at) {}

  [[nodiscard]] std::size_t at() const { return at_; }
  // Gives 0 at the end of the characters, so callers can look ahead without a bounds check of
  // their own.
  [[nodiscard]] char32_t peek() const {
    return at_ < characters_->size() ? (*characters_)[at_].c : char32_t{0};
  }
  void skip() { ++at_; }
  bool take(char32_t c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  bool takeAny(std::u32string_view set) {
    if (peek() == 0 || set.find(peek()) == std::u32string_view::npos) return false;
    ++at_;
    return true;
  }
  bool takeWord(std::u32string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      const std::size_t at = at_ + i;
      if (at >= characters_->size() || (*characters_)[at].c != word[i]) return false;
    }
    at_ += word.size();
    return true;
  }
  void skipBlanks() {
    while (peek() == U' ' || peek() == U'\t') ++at_;
  }
  // The whole run of digits here, when it has `fewest` to `most` of them;
  // nothing is taken otherwise.
  std::optional<int> number(std::size_t fewest, std::size_t most) {
    const std::size_t start = at_;
    int value = 0;
    while (isDigit(peek())) {
      // Digits beyond `most` are passed but not added up, so a long run can't overflow `value`.
      // The run is still measured to its end: "12345" with at most 4 is refused, not read as 1234.
      if (at_ - start < most) value = value * 10 + static_cast<int>(peek() - U'0');
      ++at_;
    }
    const std::size_t digits = at_ - start;
    if (digits < fewest || digits > most) {
      at_ = start;
      return std::nullopt;
    }
    return value;
  }

 private:
  const std::vector<Character>* characters_;
  std::size_t at_;
};

struct MonthDay {
  int month = 0;
  int day = 0;
};

// "4月8日" (a blank may follow 月).
std::optional<MonthDay> kanjiMonthDay(Scanner& s) {
  Scanner t = s;
  const std::optional<int> month = t.number(1, 2);
  if (!month || !t.take(U'月')) return std::nullopt;
  t.skipBlanks();
  const std::optional<int> day = t.number(1, 2);
  if (!day || !t.take(U'日')) return std::nullopt;
  s = t;
  return MonthDay{*month, *day};
}

// After a year: "年4月8日" (a blank may follow 年), or ".4.8", "/4/8",
// "-4-8" (one separator, twice, and not a third time before a digit).
std::optional<MonthDay> monthDayAfterYear(Scanner& s) {
  Scanner t = s;
  if (t.take(U'年')) {
    t.skipBlanks();
    const std::optional<MonthDay> date = kanjiMonthDay(t);
    if (date) s = t;
    return date;
  }
  // Remembered before it is taken, so that the second separator must be the same one: "1997/4-8"
  // doesn't match.
  const char32_t separator = t.peek();
  if (!t.takeAny(U"./-")) return std::nullopt;
  const std::optional<int> month = t.number(1, 2);
  if (!month || !t.take(separator)) return std::nullopt;
  const std::optional<int> day = t.number(1, 2);
  if (!day) return std::nullopt;
  Scanner further = t;  // "1997/4/8/9" is no date
  // The separator alone may follow, as the full stop in "1997.4.8." does; only a digit behind it
  // refuses the date.
  if (further.take(separator) && isDigit(further.peek())) return std::nullopt;
  s = t;
  return MonthDay{*month, *day};
}

// "4/8", not followed by a further "/" or digit.
std::optional<MonthDay> slashMonthDay(Scanner& s) {
  Scanner t = s;
  const std::optional<int> month = t.number(1, 2);
  if (!month || !t.take(U'/')) return std::nullopt;
  const std::optional<int> day = t.number(1, 2);
  // number() takes the whole run of digits, so no digit can follow here and only the "/" needs a
  // test.
  if (!day || t.peek() == U'/') return std::nullopt;
  s = t;
  return MonthDay{*month, *day};
}

// A date as written: where it ends, and the day it names; none when that
// day is impossible (or has no year to go with).
struct Candidate {
  std::size_t end = 0;
  std::optional<Day> day;
  bool yearFromContext = false;
};

std::optional<Day> possibleDay(const Day& day) {
  if (possible(day)) return day;
  return std::nullopt;
}

// "平成9年4月8日", "H9.4.8", "平成元年1月8日"; a letter era only where no
// letter stands before it.
std::optional<Candidate> eraDate(Scanner s, char32_t previous) {
  const Era* era = nullptr;
  for (const Era& candidate : kEras) {
    if (s.takeWord(candidate.name)) {
      era = &candidate;
      break;
    }
  }
  // The letter before matters because a word may end in an era letter: in "MATH9.4.8" the H opens
  // no era.
  if (era == nullptr && !isLetter(previous)) {
    for (const Era& candidate : kEras) {
      if (upper(s.peek()) == candidate.letter) {
        era = &candidate;
        s.skip();
        break;
      }
    }
  }
  if (era == nullptr) return std::nullopt;
  std::optional<int> year = s.take(U'元') ? std::optional<int>(1) : s.number(1, 2);
  if (!year) return std::nullopt;
  const std::optional<MonthDay> date = monthDayAfterYear(s);
  if (!date) return std::nullopt;
  // The era's first year counts as 1: 昭和64 is 1926 + 64 - 1 = 1989. With 1月7日 that is the era's
  // last day; with 1月8日 it lies outside and the candidate gets no day.
  const Day day{era->first.year + *year - 1, date->month, date->day};
  const bool inEra = *year >= 1 && !before(day, era->first) && !before(era->last, day);
  return Candidate{s.at(), inEra ? possibleDay(day) : std::nullopt, false};
}

// "1997年4月8日", "1997/4/8", "97-04-08"; "4月8日" and "4/8" in the year
// of the context.
std::optional<Candidate> westernDate(Scanner s, std::optional<int> contextYear) {
  Scanner t = s;
  const std::size_t start = t.at();
  // Two digits may turn out to be a month: in "10/8" the 10 is tried as a year, no second "/"
  // follows, and the month and day forms below start again from `s`. Three digits are never a
  // year.
  if (const std::optional<int> year = t.number(2, 4); year && t.at() - start != 3) {
    const bool twoDigits = t.at() - start == 2;
    if (const std::optional<MonthDay> date = monthDayAfterYear(t)) {
      // 69 gives 1969, 68 gives 2068; a year written with four digits stays as it is.
      const int full = !twoDigits ? *year : *year >= 69 ? 1900 + *year : 2000 + *year;
      return Candidate{t.at(), possibleDay({full, date->month, date->day}), false};
    }
  }
  t = s;
  std::optional<MonthDay> date = kanjiMonthDay(t);
  if (!date) date = slashMonthDay(t);
  if (!date) return std::nullopt;
  // Still a candidate, so that the caller steps over the whole date instead of searching inside
  // it.
  if (!contextYear) return Candidate{t.at(), std::nullopt, true};
  return Candidate{t.at(), possibleDay({*contextYear, date->month, date->day}), true};
}

std::optional<Candidate> candidateAt(const std::vector<Character>& characters, std::size_t at,
                                     std::optional<int> contextYear) {
  const char32_t previous = at > 0 ? characters[at - 1].c : char32_t{0};
  // Starting in the middle of a number would read "997" out of "1997".
  if (isDigit(previous)) return std::nullopt;
  if (std::optional<Candidate> era = eraDate(Scanner(characters, at), previous)) return era;
  // Not the end of a number written with separators ("197/4/8").
  if (!isDigit(characters[at].c) || previous == U'/' || previous == U'.' || previous == U'-') {
    return std::nullopt;
  }
  return westernDate(Scanner(characters, at), contextYear);
}

// "(火)", "（火曜）", "(火曜日)" after the date.
void takeWeekday(Scanner& s) {
  Scanner t = s;
  t.skipBlanks();
  if (!t.take(U'(') || !t.takeAny(U"日月火水木金土")) return;
  // 日 is accepted only after 曜, and its absence is no failure. Without the closing bracket nothing
  // is taken, weekday included.
  if (t.take(U'曜')) t.take(U'日');
  if (t.take(U')')) s = t;
}

struct Clock {
  int hour = 0;
  int minute = 0;
};

// "10:00", "10時", "10時30分", "10時半", when it is a 24-hour time.
std::optional<Clock> clockAt(Scanner& s) {
  Scanner t = s;
  const std::optional<int> hour = t.number(1, 2);
  if (!hour) return std::nullopt;
  int minute = 0;
  if (t.take(U':')) {
    const std::optional<int> written = t.number(2, 2);
    if (!written) return std::nullopt;
    minute = *written;
  } else if (t.take(U'時')) {
    // The minutes are tried on a second copy because the number counts only with 分 behind it:
    // "10時30人" gives 10:00 and leaves "30人" in the text.
    Scanner u = t;
    const std::optional<int> written = u.number(1, 2);
    if (t.take(U'半')) {
      minute = 30;
    } else if (written && u.take(U'分')) {
      minute = *written;
      t = u;
    }
  } else {
    return std::nullopt;
  }
  // Checked before `s` moves, so "24:00" is not taken and stays in the remaining text.
  if (*hour > 23 || minute > 59) return std::nullopt;
  s = t;
  return Clock{*hour, minute};
}

// The start time after the date and the end of a range after it, where
// they are written.
void takeTimes(Scanner& s, ScheduleDate& date) {
  Scanner t = s;
  t.skipBlanks();
  const std::optional<Clock> start = clockAt(t);
  if (!start) return;
  // The start is kept before a range is looked for: in "10:00～未定" the time is 10:00, no end is
  // set, and "～未定" stays in the text.
  date.hour = start->hour;
  date.minute = start->minute;
  s = t;
  t.skipBlanks();
  if (!t.takeAny(U"~-")) return;
  t.skipBlanks();
  const std::optional<Clock> end = clockAt(t);
  if (!end) return;
  date.endHour = end->hour;
  date.endMinute = end->minute;
  s = t;
}

constexpr std::string_view kIdeographicSpace = "\u3000";

// Works on the original bytes, where the ideographic space has not been narrowed and takes several
// bytes, so it is removed as a whole.
std::string_view withoutBlanksAtEnd(std::string_view text) {
  while (!text.empty()) {
    if (text.back() == ' ' || text.back() == '\t') {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  return text;
}

std::string_view withoutBlanksAtStart(std::string_view text) {
  while (!text.empty()) {
    if (text.front() == ' ' || text.front() == '\t') {
      text.remove_prefix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  return text;
}

// `text` without its bytes `from` to `to`, the blanks around them one.
std::string withoutPart(std::string_view text, std::size_t from, std::size_t to) {
  // Both sides are trimmed at both ends, and the space is added only between two non-empty sides:
  // "会議 4/8 10:00 東京" leaves "会議 東京", and a date at the start leaves no leading blank.
  const std::string_view left = withoutBlanksAtStart(withoutBlanksAtEnd(text.substr(0, from)));
  const std::string_view right = withoutBlanksAtEnd(withoutBlanksAtStart(text.substr(to)));
  std::string rest(left);
  if (!left.empty() && !right.empty()) rest += ' ';
  rest += right;
  return rest;
}

}  // namespace

std::string isoDate(const ScheduleDate& date) {
  // Holds three 32-bit values of any size: 11 characters each at most, two hyphens and the
  // terminating zero make 36.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string isoTime(int hour, int minute) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

int daysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` must be 1 to 12, as it indexes the table unchecked. 2000 is a leap year by the 400
  // rule, 1900 is not.
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

ScheduleReading readScheduleDate(std::string_view text, std::optional<int> contextYear) {
  const std::vector<Character> characters = charactersOf(text);
  auto byteAt = [&](std::size_t at) {
    // A scanner may stand behind the last character, which has no offset of its own; the end of
    // the text is used then.
    return at < characters.size() ? characters[at].at : text.size();
  };
  std::size_t at = 0;
  while (at < characters.size()) {
    const std::optional<Candidate> found = candidateAt(characters, at, contextYear);
    if (!found) {
      ++at;
      continue;
    }
    if (!found->day) {
      // Resuming behind the match keeps its parts from being read as another date, while a later
      // one still counts: with 1997 as context, "2月30日 3/1" gives March 1.
      at = found->end;
      continue;
    }
    ScheduleDate date;
    date.year = found->day->year;
    date.month = found->day->month;
    date.day = found->day->day;
    date.yearFromContext = found->yearFromContext;
    Scanner after(characters, found->end);
    // The weekday comes first, since the times are looked for where it ends. In "4/8 10:00 (火)"
    // the weekday follows the time and so stays in the remaining text.
    takeWeekday(after);
    takeTimes(after, date);
    return {date, withoutPart(text, byteAt(at), byteAt(after.at()))};
  }
  return {std::nullopt, std::string(text)};
}

}  // namespace velna::tools
