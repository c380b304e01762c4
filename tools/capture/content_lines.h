// The content lines that vCard (2.1, 3.0, 4.0) and iCalendar files are made
// of, read strictly from a text held in memory:
//
//   [group "."] name *(";" parameter) ":" value CRLF
//   parameter = name "=" value *("," value)   values may be "quoted"
//
// A line that starts with a blank or a tab continues the one before it (the
// break and that one blank are dropped); blank lines between content lines
// are passed over; LF alone ends a line as CR LF does. vCard 2.1's forms are
// taken too: a parameter without "=" is a TYPE ("TEL;CELL;VOICE:"), or an
// ENCODING when it names one ("QUOTED-PRINTABLE"); a quoted-printable value
// ends with "=" where it goes on on the next line. A value is handed on
// decoded: quoted-printable undone, then converted to UTF-8 from its CHARSET
// (Shift-JIS and its names, UTF-8, US-ASCII); escapes (\, \; \\ \n) stay as
// written, for valueParts and unescapedText to read.
//
// What may come from anywhere is bounded: a line keeps its first
// kLongestContentLine bytes (the rest is read past and `cut` set), a line
// holds at most kMostParameters parameters. A line that does not follow the
// grammar (no ':', a name of other characters than letters, digits and '-',
// an unclosed quote) stops the reading with its line number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velna::tools {

inline constexpr std::size_t kLongestContentLine = 64 * 1024;
inline constexpr std::size_t kMostParameters = 64;

struct ContentParameter {
  std::string name;                 // uppercase
  std::vector<std::string> values;  // unquoted, as written
};

struct ContentLine {
  int line = 0;      // the line it starts on, from 1
  std::string name;  // uppercase, without its group
  std::vector<ContentParameter> parameters;
  std::string value;  // UTF-8 unless `undecodable` says why not
  // Why the value could not be made UTF-8 ("charset KOI8-R", "not UTF-8"),
  // or nothing.
  std::optional<std::string> undecodable;
  bool cut = false;  // longer than kLongestContentLine: `value` is its start

  // The values of the parameter `name` (uppercase), all of them where it is
  // given more than once; empty when it is not given.
  [[nodiscard]] std::vector<std::string> parameter(std::string_view name) const;
  // True when one of the values of `name` is `value`, case aside.
  [[nodiscard]] bool hasParameter(std::string_view name, std::string_view value) const;
};

class ContentLineReader {
 public:
  // `text` must outlive the reader. A UTF-8 byte-order mark before the first
  // line is passed over.
  explicit ContentLineReader(std::string_view text);

  // Line: the next line is in `line`. End: none is left. Refused: the line
  // numbered problemLine() breaks the grammar, problem() says how; reading
  // ends there.
  enum class Status { Line, End, Refused };
  [[nodiscard]] Status next(ContentLine& line);
  [[nodiscard]] const std::string& problem() const { return problem_; }
  [[nodiscard]] int problemLine() const { return problemLine_; }

 private:
  // The next physical line without its end; false at the end of the text.
  bool physical(std::string_view& line);
  // True when the text goes on with a line that continues the last one.
  [[nodiscard]] bool continues() const;
  Status refuse(int line, std::string problem);

  std::string_view rest_;
  int lineNumber_ = 0;
  std::string problem_;
  int problemLine_ = 0;
};

// `value` split at each `separator` (';' or ',') that no backslash escapes,
// each part unescaped: "山田;太郎;;;" gives 山田, 太郎 and three empty parts.
[[nodiscard]] std::vector<std::string> valueParts(std::string_view value, char separator);

// ASCII letters compared and tested case aside, as the names, parameters
// and frame values of these files are.
[[nodiscard]] bool equalCaseless(std::string_view a, std::string_view b);
[[nodiscard]] bool startsCaseless(std::string_view text, std::string_view prefix);
[[nodiscard]] std::string uppercase(std::string_view text);

// True when `text` is valid UTF-8 throughout (utf8Length's rule).
[[nodiscard]] bool isUtf8(std::string_view text);

// A text value with its escapes read: \n or \N a line break, \\ \, \; \: the
// character itself; a backslash before anything else stays.
[[nodiscard]] std::string unescapedText(std::string_view value);

}  // namespace velna::tools
