/*
 * Turns a text into content lines, one for each call of next(). The reader keeps a view of what is
 * left; next() takes a physical line, joins its continuations and has parseHead fill in the name
 * and parameters. These decide the rest: ENCODING tells whether a final '=' calls for more lines,
 * and ENCODING and CHARSET tell decodeValue how to treat the value. Escapes are left in place
 * until a caller splits the value with valueParts, which unescapes each part after the split.
 */
#include "capture/content_lines.h"

#include <algorithm>
#include <array>

#include "base/text/codeset_converter.h"
#include "base/text/shown_text.h"
#include "capture/output_files.h"

namespace velna::tools {

namespace {

// The charsets taken, by the names files give them, and iconv's name.
struct Charset {
  std::string_view name;
  std::string_view codeset;
};
// Found with equalCaseless, so one spelling of each name is enough. ASCII bytes are already UTF-8,
// so US-ASCII needs no conversion.
constexpr std::array<Charset, 8> kCharsets{{{"UTF-8", "UTF-8"},
                                            {"US-ASCII", "UTF-8"},
                                            {"SHIFT_JIS", "CP932"},
                                            {"SHIFT-JIS", "CP932"},
                                            {"SJIS", "CP932"},
                                            {"CP932", "CP932"},
                                            {"WINDOWS-31J", "CP932"},
                                            {"MS_KANJI", "CP932"}}};

// vCard 2.1's parameters without a name: these are ENCODING, any other TYPE.
constexpr std::array<std::string_view, 4> kBareEncodings{"QUOTED-PRINTABLE", "BASE64", "8BIT",
                                                         "7BIT"};

// Changes only a to z whatever the locale, so the bytes of multibyte characters pass through
// uppercase() and equalCaseless() unaltered.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "=XX" as the byte XX; an '=' before anything else stays as it is.
std::string quotedPrintable(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the value: "=E5" at its very end still decodes (14 * 16 + 5 =
    // 229), while "=E" is copied as it stands.
    if (value[i] == '=' && i + 2 < value.size() && hexDigit(value[i + 1]) >= 0 &&
        hexDigit(value[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Parses what stands before the value's ':' into `line`; the offset of the
// ':' in `text`, or a problem.
struct Head {
  std::size_t colon = std::string_view::npos;
  std::string problem;
};

// A parameter value: "quoted" or up to the next ';', ':' or ','.
bool parameterValue(std::string_view text, std::size_t& at, std::string& value) {
  if (at < text.size() && text[at] == '"') {
    const std::size_t close = text.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    value = std::string(text.substr(at + 1, close - at - 1));
    at = close + 1;
    return true;
  }
  // A quote inside an unquoted value ends it too. As parseHead then finds neither ',' nor ';' nor
  // ':' there, it refuses the line.
  const std::size_t end = std::min(text.find_first_of(";:,\"", at), text.size());
  value = std::string(text.substr(at, end - at));
  at = end;
  return true;
}

// Walks the text from the left instead of searching for ':', because a quoted parameter value may
// hold ':' or ';' itself. On a refusal `line` may already have its name and some parameters.
Head parseHead(std::string_view text, ContentLine& line) {
  std::size_t at = 0;
  std::size_t nameStart = 0;
  while (at < text.size() && (isNameCharacter(text[at]) || text[at] == '.')) {
    // Each '.' restarts the name, so "item1.TEL" gives TEL; with nothing after the last '.', the
    // name is empty and the line is refused.
    if (text[at] == '.') nameStart = at + 1;
    ++at;
  }
  if (at == nameStart) return {std::string_view::npos, "a content line starts with its name"};
  line.name = uppercase(text.substr(nameStart, at - nameStart));
  while (at < text.size() && text[at] == ';') {
    ++at;
    const std::size_t start = at;
    while (at < text.size() && isNameCharacter(text[at])) ++at;
    if (at == start) return {std::string_view::npos, "a parameter without a name"};
    if (line.parameters.size() == kMostParameters) {
      return {std::string_view::npos,
              "more than " + std::to_string(kMostParameters) + " parameters"};
    }
    ContentParameter parameter{uppercase(text.substr(start, at - start)), {}};
    if (at < text.size() && text[at] == '=') {
      do {
        // Steps over the '=' the first time and over a ',' after that: "TYPE=home,work" gives two
        // values, "TYPE=" a single empty one.
        ++at;
        std::string value;
        if (!parameterValue(text, at, value)) {
          return {std::string_view::npos, "a quoted parameter value is not closed"};
        }
        parameter.values.push_back(std::move(value));
      } while (at < text.size() && text[at] == ',');
    } else {
      const bool encoding =
          std::any_of(kBareEncodings.begin(), kBareEncodings.end(),
                      [&](std::string_view e) { return equalCaseless(e, parameter.name); });
      // The bare word has to be kept as the value before the name is overwritten.
      // "TEL;CELL;VOICE:" ends up with two TYPE parameters, CELL and VOICE, which
      // ContentLine::parameter gathers into one list.
      parameter.values.push_back(parameter.name);
      parameter.name = encoding ? "ENCODING" : "TYPE";
    }
    line.parameters.push_back(std::move(parameter));
  }
  if (at >= text.size() || text[at] != ':') {
    return {std::string_view::npos, "no ':' after the name and parameters"};
  }
  return {at, {}};
}

// The value made UTF-8 from its charset; `undecodable` set where it cannot be.
void decodeValue(ContentLine& line) {
  // Has to come before the conversion: the bytes that "=XX" stands for are in the line's charset,
  // not yet in UTF-8.
  if (line.hasParameter("ENCODING", "QUOTED-PRINTABLE")) line.value = quotedPrintable(line.value);
  // Base64 text is handed on still encoded, with CHARSET not looked at.
  if (line.hasParameter("ENCODING", "BASE64") || line.hasParameter("ENCODING", "B")) return;
  const std::vector<std::string> charsets = line.parameter("CHARSET");
  // Where several charsets are given the first one counts; without any the value is taken as
  // UTF-8.
  const std::string_view charset = charsets.empty() ? std::string_view("UTF-8") : charsets.front();
  const auto known = std::find_if(kCharsets.begin(), kCharsets.end(),
                                  [&](const Charset& c) { return equalCaseless(c.name, charset); });
  if (known == kCharsets.end()) {
    line.undecodable = "charset " + shownText(charset);
    return;
  }
  if (known->codeset != "UTF-8") {
    CodesetConverter converter("UTF-8", std::string(known->codeset));
    std::optional<std::string> converted = converter.convertAll(line.value);
    if (!converted) {
      line.undecodable = "not " + std::string(known->name);
      return;
    }
    line.value = std::move(*converted);
  }
  if (!isUtf8(line.value)) line.undecodable = "not UTF-8";
}

}  // namespace

bool equalCaseless(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

bool startsCaseless(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalCaseless(text.substr(0, prefix.size()), prefix);
}

std::string uppercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::vector<std::string> ContentLine::parameter(std::string_view name) const {
  std::vector<std::string> values;
  for (const ContentParameter& p : parameters) {
    if (p.name == name) values.insert(values.end(), p.values.begin(), p.values.end());
  }
  return values;
}

bool ContentLine::hasParameter(std::string_view name, std::string_view value) const {
  for (const ContentParameter& p : parameters) {
    if (p.name != name) continue;
    for (const std::string& v : p.values) {
      if (equalCaseless(v, value)) return true;
    }
  }
  return false;
}

ContentLineReader::ContentLineReader(std::string_view text) : rest_(text) {
  if (rest_.starts_with(kByteOrderMark)) rest_.remove_prefix(kByteOrderMark.size());
}

bool ContentLineReader::physical(std::string_view& line) {
  if (rest_.empty()) return false;
  const std::size_t end = std::min(rest_.find('\n'), rest_.size());
  line = rest_.substr(0, end);
  // Without a final LF, `end` is already the size, and the smaller of the two keeps the prefix
  // within the text. A text that ends with LF gives no extra empty line.
  rest_.remove_prefix(std::min(end + 1, rest_.size()));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++lineNumber_;
  return true;
}

bool ContentLineReader::continues() const {
  return !rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t');
}

ContentLineReader::Status ContentLineReader::refuse(int line, std::string problem) {
  problem_ = std::move(problem);
  problemLine_ = line;
  // With nothing left to read, a further next() returns End, while problem() and problemLine()
  // keep their values.
  rest_ = {};
  return Status::Refused;
}

ContentLineReader::Status ContentLineReader::next(ContentLine& line) {
  // parseHead adds to `parameters`, so what an earlier call left in the caller's object must go
  // first.
  line = ContentLine{};
  std::string_view first;
  do {
    if (!physical(first)) return Status::End;
  } while (first.find_first_not_of(" \t") == std::string_view::npos);
  // Taken before unfolding, which moves lineNumber_ on to the last piece.
  line.line = lineNumber_;
  std::string text;
  bool softBreak = false;  // the last piece ends with '=', as a quoted-printable line that goes on
  const auto append = [&](std::string_view piece) {
    const std::size_t room = kLongestContentLine - std::min(text.size(), kLongestContentLine);
    if (piece.size() > room) line.cut = true;
    text += piece.substr(0, room);
    // Looks at the whole piece, not at the part that was kept, so that a value already cut still
    // has its remaining lines read past instead of parsed as content lines.
    softBreak = !piece.empty() && piece.back() == '=';
  };
  const auto unfold = [&] {
    std::string_view more;
    while (continues() && physical(more)) append(more.substr(1));
  };
  append(first);
  unfold();
  // Parsed after unfolding, since a fold may fall within the name or the parameters. The soft
  // breaks come later and add only behind the ':', so head.colon stays valid.
  const Head head = parseHead(text, line);
  if (head.colon == std::string_view::npos) return refuse(line.line, head.problem);
  // A quoted-printable value that ends with '=' goes on on the next line.
  if (line.hasParameter("ENCODING", "QUOTED-PRINTABLE")) {
    std::string_view more;
    while (softBreak && physical(more)) {
      // Drops the '=' of the soft break: "A=" followed by "B" gives "AB". Once the line is cut,
      // the last byte kept need not be that '=', so it stays.
      if (!line.cut) text.pop_back();
      append(more);
      unfold();
    }
  }
  line.value = text.substr(head.colon + 1);
  decodeValue(line);
  return Status::Line;
}

std::vector<std::string> valueParts(std::string_view value, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  std::size_t i = 0;
  for (;;) {
    if (i < value.size() && value[i] == '\\') {
      // Passing over the pair keeps an escaped separator within its part: "a\;b;c" gives "a;b" and
      // "c". After a lone backslash at the end, `i` passes the size, hence the std::min below.
      i += 2;
      continue;
    }
    if (i >= value.size() || value[i] == separator) {
      const std::size_t end = std::min(i, value.size());
      parts.push_back(unescapedText(value.substr(start, end - start)));
      // Checked after the push, so an empty value gives one empty part and "a;" gives "a" and an
      // empty one.
      if (i >= value.size()) return parts;
      start = i + 1;
    }
    ++i;
  }
}

std::string unescapedText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that is the last byte has nothing to escape and is copied.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[i + 1];
    if (next == 'n' || next == 'N') {
      out += '\n';
    } else if (next == '\\' || next == ',' || next == ';' || next == ':') {
      out += next;
    } else {
      out += '\\';
      // Only the backslash is used up; the character behind it is copied on the next turn, so "\x"
      // stays "\x".
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace velna::tools
