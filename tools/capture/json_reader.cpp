#include "capture/json_reader.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text/shown_text.h"

namespace velna::tools {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
// The keys an object compares one by one; past them it keeps them sorted.
constexpr std::size_t kListedKeys = 16;
// How far past the bound a long string may go on to where it can be cut:
// in valid JSON there is a place every 12 bytes at most.
constexpr std::size_t kCutSlack = 1024;

// What stands between two tokens of JSON.
bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

bool isPlainKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

// A key's step of a path: ".kind", or ["..."] for any other key; either
// through shownText, which bounds it.
std::string keyStep(std::string_view key) {
  if (isPlainKey(key)) return "." + shownText(key);
  return "[\"" + shownText(key) + "\"]";
}

// A key as the check for a key twice keeps it: whole up to kKeptBytes,
// else its first kKeptBytes bytes, the byte FF (which no UTF-8 holds) and
// two 64-bit sums over the whole key (FNV-1a and a variant), so that two
// long keys meet only when they are equal (or practically never).
void keyEntry(std::string_view key, std::string& entry) {
  entry.assign(key.substr(0, kKeptBytes));
  if (key.size() <= kKeptBytes) return;
  std::uint64_t first = 14695981039346656037ULL;
  std::uint64_t second = 0x84222325CBF29CE4ULL;
  for (const unsigned char c : key) {
    first = (first ^ c) * 1099511628211ULL;
    second = (second ^ c) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
  }
  entry += '\xFF';
  for (const std::uint64_t sum : {first, second}) {
    for (int shift = 0; shift < 64; shift += 8) entry += static_cast<char>(sum >> shift);
  }
}

// nlohmann's message of a parse error, told in this reader's words: the
// parser's expectation, or the lexer's complaint without the text it last
// read (the place says where).
std::string reasonOf(std::string_view what) {
  const std::size_t syntax = what.find("syntax error ");
  if (syntax == std::string_view::npos) {
    if (what.find("number overflow") != std::string_view::npos) return "a number out of range";
    return "not valid JSON";
  }
  std::string_view rest = what.substr(syntax);
  const std::size_t dash = rest.find(" - ");
  if (dash == std::string_view::npos) return "not valid JSON";
  rest.remove_prefix(dash + 3);
  if (rest.starts_with("unexpected ")) {
    const std::size_t expected = rest.find("; expected ");
    if (expected == std::string_view::npos) return "a value expected";
    const std::string_view wanted = rest.substr(expected + 11);
    if (wanted == "string literal") return "a property name expected";
    if (wanted == "end of input") return "something follows the document";
    // A string straight after a value or a key.
    if (rest.starts_with("unexpected string literal")) return "',' or ':' expected";
    return std::string(wanted) + " expected";
  }
  const std::string_view complaint = rest.substr(0, rest.find("; last read"));
  for (const char c : complaint) {
    if (c < 0x20 || c > 0x7E) return "not valid JSON";
  }
  return std::string(complaint);
}

}  // namespace

std::string placeText(const JsonPlace& place) {
  const std::string offset = "byte offset " + std::to_string(place.offset);
  if (place.path.empty()) return " (at " + offset + ")";
  return " (at " + place.path + ", " + offset + ")";
}

// The document's bytes as the input range that nlohmann reads, a buffer at
// a time. Where the bytes since the parser's last value would pass
// kTokenBytes it cuts a string value in two, at a place where each side
// decodes alone, and goes on with the rest as another string (after `,"":`
// in an object, whose key Events drops, after `,` in an array), so that
// nlohmann holds a piece of it at a time; anything else it ends there,
// refused. It knows where the token after each value starts, for the
// places of the document and of its errors.
class JsonReader::Source {
 public:
  Source(InputFile& file, JsonReader& reader)
      : file_(file), reader_(reader), buffer_(kBufferSize), next_(buffer_.data()), stop_(next_),
        end_(next_), scanFrom_(next_), linesTo_(next_) {}

  void attach(Events* events) { events_ = events; }

  // An input iterator over the bytes; the one at the end compares equal
  // once they are done.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Iterator() = default;
    explicit Iterator(Source* source) : source_(source) {}
    char operator*() const { return *source_->next_; }
    Iterator& operator++() {
      ++source_->next_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++source_->next_;
      return before;
    }
    // Only a comparison with the end is ever made.
    bool operator==(const Iterator& other) const {
      Source* source = source_ ? source_ : other.source_;
      return source == nullptr || !source->more();
    }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

   private:
    Source* source_ = nullptr;
  };

  [[nodiscard]] Iterator begin() { return Iterator(this); }
  [[nodiscard]] static Iterator end() { return Iterator(); }

  // Where a token starts (or a byte stands) and its line; `byte` is the
  // token's first byte, -1 where there is none.
  struct Start {
    std::uint64_t offset = 0;
    int line = 1;
    int byte = -1;
  };

  // The parser read a value: the bytes count afresh from here. After a
  // number the parser has read the byte after it too, which may start the
  // next token.
  void valueRead(bool number) {
    if (injecting_) return;  // a piece of a string: the bound counts on from its rest
    continuing_ = false;
    const char* from = next_;
    if (number && !fileEnded_ && next_ > buffer_.data()) --from;
    scanFrom_ = from;
    startFound_ = false;
    mark_ = Start{offsetOf(next_), 0, -1};
    limit_ = mark_.offset + kTokenBytes;
    setStop();
  }

  // The first byte other than white space, ',' and ':' that the parser read
  // since its last value: where the token after it starts. When there is
  // none, the offset of the next byte.
  [[nodiscard]] Start tokenStart() {
    if (!startFound_) scanStart(documentNext());
    if (startFound_) return start_;
    return Start{offset(), line(), -1};
  }

  // The string the parser just read ends where the source cut it: more of
  // it follows. Asked once a string.
  [[nodiscard]] bool takeCut() { return std::exchange(cut_, false); }

  // The bytes of the document handed to the parser, and the line of the
  // next one.
  [[nodiscard]] std::uint64_t offset() const { return offsetOf(documentNext()); }
  [[nodiscard]] int line() { return lineAt(documentNext()); }
  // The parser asked for a byte past the end of the file.
  [[nodiscard]] bool fileEnded() const { return fileEnded_; }
  [[nodiscard]] const std::optional<FileFailure>& readFailure() const { return readFailure_; }

 private:
  // Whether a byte is there for the parser.
  [[nodiscard]] bool more() { return next_ < stop_ || pass(); }

  // At the bound, at the end of the buffer, or of the bytes put in.
  bool pass() {
    if (stopped_) return false;
    if (injecting_) {
      resume();
      return more();
    }
    if (next_ < end_) return atBound() && more();
    if (!refill()) {
      stopped_ = true;
      return false;
    }
    return more();
  }

  // Reads the next bytes of the file into the buffer, once what it held is
  // looked through; false at the end of the file or at a failure.
  bool refill() {
    if (!startFound_) scanStart(end_);
    markLine();
    (void)lineAt(end_);
    const char* run = end_;
    while (run > buffer_.data() && run[-1] == '\\') --run;
    carried_ = (run == buffer_.data() ? carried_ : 0) + static_cast<std::size_t>(end_ - run);
    base_ = offsetOf(end_);
    next_ = buffer_.data();
    end_ = next_;
    stop_ = next_;
    scanFrom_ = next_;
    linesTo_ = next_;
    const InputFile::ReadResult got = file_.read(buffer_.data(), buffer_.size());
    if (got.failure) {
      readFailure_ = got.failure;
      failHere("the file cannot be read: " + got.failure->reason);
      return false;
    }
    if (got.count == 0) {
      fileEnded_ = true;
      return false;
    }
    end_ = next_ + got.count;
    setStop();
    return true;
  }

  void setStop() {
    const std::uint64_t room = limit_ > base_ ? limit_ - base_ : 0;
    stop_ = room < static_cast<std::uint64_t>(end_ - buffer_.data()) ? buffer_.data() + room : end_;
  }

  [[nodiscard]] std::uint64_t offsetOf(const char* at) const {
    return base_ + static_cast<std::uint64_t>(at - buffer_.data());
  }

  // Looks for the token start among the bytes up to `to`.
  void scanStart(const char* to) {
    const char* at = scanFrom_;
    while (at < to && isSeparator(*at)) ++at;
    scanFrom_ = at;
    if (at == to) return;
    startFound_ = true;
    start_ = Start{offsetOf(at), lineAt(at), static_cast<unsigned char>(*at)};
  }

  // The line of the byte at `at`, in the buffer; past INT_MAX lines the
  // count stays there.
  int lineAt(const char* at) {
    if (at >= linesTo_) {
      countLines(std::count(linesTo_, at, '\n'));
      linesTo_ = at;
      return line_;
    }
    const auto back = std::count(at, linesTo_, '\n');
    return line_ - static_cast<int>(std::min<std::ptrdiff_t>(back, line_ - 1));
  }

  void countLines(std::ptrdiff_t lines) {
    const int most = std::numeric_limits<int>::max();
    line_ = lines >= most - line_ ? most : line_ + static_cast<int>(lines);
  }

  // The line of the mark, while its byte is in the buffer.
  void markLine() {
    if (mark_.line == 0 && mark_.offset >= base_) {
      mark_.line = lineAt(buffer_.data() + (mark_.offset - base_));
    }
  }

  // The next byte of the document, while bytes put in are read too.
  [[nodiscard]] const char* documentNext() const { return injecting_ ? documentNext_ : next_; }

  // The bound is reached: a string value is cut where it can be, or goes on
  // a byte to such a place; anything else is refused.
  bool atBound() {
    if (!cutAllowed() || offsetOf(next_) >= limit_ + kCutSlack) {
      refuseToken();
      return false;
    }
    if (!cutsHere()) {
      stop_ = next_ + 1;
      return true;
    }
    cut();
    return true;
  }

  // Ends the string's piece here; its rest follows as another string.
  void cut();

  // The parser is in a string that is a value (not a key).
  bool cutAllowed();

  // Whether the string the parser reads may be cut before the next byte: a
  // byte that starts a character, outside an escape, and not between the
  // escapes of a surrogate pair. What the parser read of it is valid, or it
  // would have stopped; the bytes looked back at are in the buffer.
  [[nodiscard]] bool cutsHere() const {
    const char* at = next_;
    if (at - buffer_.data() < 8 || (static_cast<unsigned char>(*at) & 0xC0) == 0x80) return false;
    const std::size_t backslashes = backslashesTo(at - 1);
    if (backslashes % 2 != 0) return false;
    if (backslashes > 0) return true;  // after whole escapes of '\\'
    // The last escape that starts within six bytes: \uXXXX is the longest.
    for (int back = 2; back <= 6; ++back) {
      const char* escape = at - back;
      if (*escape != '\\' || backslashesTo(escape) % 2 == 0) continue;
      if (escape[1] != 'u') return true;
      if (back < 6) return false;
      // Right after a high surrogate's escape, its low one follows.
      const bool high = (escape[2] == 'd' || escape[2] == 'D') &&
                        std::string_view("89abAB").find(escape[3]) != std::string_view::npos;
      return !high;
    }
    return true;
  }

  // The backslashes that end at `at`, counted on into the buffers before.
  [[nodiscard]] std::size_t backslashesTo(const char* at) const {
    const char* first = at + 1;
    while (first > buffer_.data() && first[-1] == '\\') --first;
    const auto count = static_cast<std::size_t>(at + 1 - first);
    return first == buffer_.data() ? count + carried_ : count;
  }

  // The parser reads `bytes` before the document's next.
  void inject(std::string_view bytes) {
    documentNext_ = next_;
    documentEnd_ = end_;
    injected_.assign(bytes);
    next_ = injected_.data();
    end_ = next_ + injected_.size();
    stop_ = end_;
    injecting_ = true;
  }

  // Back to the document after the bytes put in; the rest of the string
  // counts afresh.
  void resume() {
    next_ = documentNext_;
    end_ = documentEnd_;
    injecting_ = false;
    limit_ = offsetOf(next_) + kTokenBytes;
    setStop();
  }

  void refuseToken();
  // A refusal at the last byte read.
  void failHere(std::string message);

  InputFile& file_;
  JsonReader& reader_;
  Events* events_ = nullptr;
  std::vector<char> buffer_;
  const char* next_;  // the next byte for the parser
  const char* stop_;  // where more() looks further: the bound or the buffer's end
  const char* end_;   // the end of what the buffer holds
  std::uint64_t base_ = 0;  // the offset of buffer_[0]
  std::uint64_t limit_ = kTokenBytes;  // the offset that the bytes since the last value may not reach
  bool stopped_ = false;
  bool fileEnded_ = false;
  std::optional<FileFailure> readFailure_;

  const char* scanFrom_;  // where the look for the token start goes on
  bool startFound_ = false;
  Start start_;
  Start mark_{0, 1, -1};  // where the parser's last value ended; line 0 until it is counted

  const char* linesTo_;  // the lines are counted up to here
  int line_ = 1;

  std::size_t carried_ = 0;  // the backslashes that end the buffers before this one
  bool cut_ = false;         // the string being read ends at a cut
  bool continuing_ = false;  // the string being read goes on from a cut
  bool injecting_ = false;   // the parser reads `injected_`
  std::string injected_;
  const char* documentNext_ = nullptr;  // the document's next byte and end meanwhile
  const char* documentEnd_ = nullptr;
};

// nlohmann's SAX events turned into the handler's, with the places of the
// document and the check of its keys.
class JsonReader::Events {
 public:
  Events(JsonReader& reader, Source& source) : reader_(reader), source_(source) {}

  void attach(JsonHandler* handler) { handler_ = handler; }

  bool null() { return value() && handler_->null() && done(); }
  bool boolean(bool value) { return this->value() && handler_->boolean(value) && done(); }
  bool number_integer(Json::number_integer_t value) { return number(value); }
  bool number_unsigned(Json::number_unsigned_t value) {
    const bool fits = value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return number(fits ? std::optional<std::int64_t>(static_cast<std::int64_t>(value)) : std::nullopt);
  }
  bool number_float(Json::number_float_t, const std::string&) { return number(std::nullopt); }
  bool string(std::string& text) {
    const bool cut = source_.takeCut();
    if (!continuing_ && !value()) return false;
    if (continuing_ && !cut) source_.valueRead(false);  // its last piece
    continuing_ = cut;
    return handler_->string(text, !cut) && (cut || done());
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true) && handler_->beginObject(); }
  bool end_object() { return close() && handler_->endObject() && done(); }
  bool start_array(std::size_t) { return open(false) && handler_->beginArray(); }
  bool end_array() { return close() && handler_->endArray() && done(); }
  bool key(std::string& text) {
    if (continuing_) return true;  // the source's own, between two pieces of a string
    return checkKey(text) && handler_->key(text);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (reader_.error_) return false;  // the source's own refusal ended the bytes
    const std::string_view what = ex.what();
    JsonPlace where = place();
    std::string reason = reasonOf(what);
    Source::Start at;
    const auto says = [&](std::string_view text) { return what.find(text) != std::string_view::npos; };
    if (says(" - unexpected ") || says("number overflow")) {
      // A whole token the parser did not expect: where it starts.
      at = source_.tokenStart();
      if (says("unexpected end of input")) {
        // The lexer takes a NUL byte for the end of the input.
        reason = source_.fileEnded() ? "the document ends early" : "a NUL byte outside a string";
      }
    } else {
      // The lexer's complaint: about the last byte it read.
      at = Source::Start{source_.offset() > 0 ? source_.offset() - 1 : 0, source_.line(), -1};
    }
    where.offset = at.offset;
    where.line = at.line;
    reader_.fail(std::move(reason), where);
    return false;
  }

  // The document was read whole, yet the lexer stopped before the end of
  // the file: at a NUL byte, which it takes for the end of the input.
  void endedAtNul() {
    JsonPlace where{std::string(), source_.offset() > 0 ? source_.offset() - 1 : 0, source_.line()};
    reader_.fail("a NUL byte outside a string", where);
  }

  [[nodiscard]] JsonPlace place() const { return placeOf(depth_, std::nullopt); }

  // A value is read: an element of an array, or the value of a key.
  [[nodiscard]] bool inValue() const {
    return depth_ > 0 && (!open_[depth_ - 1].object || open_[depth_ - 1].awaitingValue);
  }
  [[nodiscard]] bool inObject() const { return depth_ > 0 && open_[depth_ - 1].object; }

  // Where a token that the source refused stands: the element it would
  // have been, the key it is the value of, or the key it is, at its start.
  [[nodiscard]] JsonPlace tokenPlace(const Source::Start& start) const {
    if (start.byte < 0 || depth_ == 0) return place();
    const Open& open = open_[depth_ - 1];
    if (!open.object) {
      const std::uint64_t index = open.started ? open.index + 1 : 0;
      return placeOf(depth_, Entry{"[" + std::to_string(index) + "]", start.offset, start.line});
    }
    if (open.awaitingValue) return place();
    JsonPlace where = placeOf(depth_ - 1, std::nullopt);
    where.offset = start.offset;
    where.line = start.line;
    return where;
  }

 private:
  // An open object or array and its entry being read.
  struct Open {
    bool object = false;
    bool started = false;        // an entry begun
    bool awaitingValue = false;  // an object's key read, its value not yet
    std::uint64_t index = 0;     // an array's entry, from 0
    std::uint64_t start = 0;     // the offset where the entry starts
    int line = 1;                // and its line
    std::string key;             // an object's entry: its key, to kKeptBytes
    // An object's keys so far, as keyEntry gives them: listed, then sorted.
    std::vector<std::string> keys;
    std::size_t keyCount = 0;
    std::set<std::string> sorted;

    [[nodiscard]] bool holds(const std::string& entry) const {
      if (keyCount > kListedKeys) return sorted.count(entry) > 0;
      return std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keyCount), entry) !=
             keys.begin() + static_cast<std::ptrdiff_t>(keyCount);
    }
    void add(const std::string& entry) {
      if (keyCount < kListedKeys) {
        if (keys.size() == keyCount) keys.emplace_back();
        keys[keyCount++] = entry;
        return;
      }
      if (keyCount == kListedKeys) sorted.insert(keys.begin(), keys.end());
      sorted.insert(entry);
      ++keyCount;
    }
  };

  // A step of a path and where it starts.
  struct Entry {
    std::string step;
    std::uint64_t start = 0;
    int line = 1;
  };

  void begin(Open& open) {
    if (open.started) ++open.index;
    open.started = true;
    const Source::Start start = source_.tokenStart();
    open.start = start.offset;
    open.line = start.line;
  }

  // A value starts: in an array, it is the next element.
  bool value(bool number = false) {
    if (reader_.error_) return false;  // the source refused what follows
    if (depth_ > 0 && !open_[depth_ - 1].object) begin(open_[depth_ - 1]);
    source_.valueRead(number);
    return true;
  }

  // A value is read whole.
  bool done() {
    if (depth_ > 0) open_[depth_ - 1].awaitingValue = false;
    return true;
  }

  bool number(std::optional<std::int64_t> whole) {
    return value(true) && handler_->number(whole) && done();
  }

  bool open(bool object) {
    if (!value()) return false;
    if (depth_ >= kMaxDepth) {
      reader_.fail("values nested too deeply", place());
      return false;
    }
    if (depth_ == open_.size()) open_.emplace_back();
    Open& open = open_[depth_++];
    open.object = object;
    open.started = false;
    open.awaitingValue = false;
    open.index = 0;
    open.keyCount = 0;
    open.sorted.clear();
    return true;
  }

  bool close() {
    source_.valueRead(false);
    openKeys_ -= open_[--depth_].keyCount;
    return true;
  }

  bool checkKey(const std::string& text) {
    Open& open = open_[depth_ - 1];
    begin(open);
    source_.valueRead(false);
    open.key.assign(wholeCharacters(text, kKeptBytes));
    open.awaitingValue = true;
    keyEntry(text, entry_);
    if (open.holds(entry_)) {
      reader_.fail("duplicate property \"" + shownText(open.key) + "\"", place());
      return false;
    }
    open.add(entry_);
    if (++openKeys_ > kOpenKeys) {
      reader_.fail("more than " + std::to_string(kOpenKeys) + " properties in the objects being read",
                   place());
      return false;
    }
    return true;
  }

  // The place of the innermost entry begun of the `depth` outer open
  // objects and arrays, or of `pending` in place of the innermost one's.
  [[nodiscard]] JsonPlace placeOf(std::size_t depth, const std::optional<Entry>& pending) const {
    JsonPlace where{std::string(), source_.offset(), source_.line()};
    // The steps from the innermost out, until the next would pass the bound.
    std::vector<std::string> steps;
    std::size_t length = 0;
    bool cut = false;
    const auto take = [&](std::string step, std::uint64_t start, int line) {
      if (steps.empty()) {
        where.offset = start;
        where.line = line;
      } else if (length + step.size() > kShownPathBytes) {
        cut = true;
        return false;
      }
      length += step.size();
      steps.push_back(std::move(step));
      return true;
    };
    bool more = true;
    std::size_t i = depth;
    // A pending entry stands for the innermost open one's.
    if (pending) {
      more = take(pending->step, pending->start, pending->line);
      if (i > 0) --i;
    }
    while (more && i-- > 0) {
      const Open& open = open_[i];
      if (!open.started) continue;
      more = take(open.object ? keyStep(open.key) : "[" + std::to_string(open.index) + "]", open.start,
                  open.line);
    }
    if (cut) where.path = std::string(kEllipsis);
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) where.path += *step;
    if (!cut && where.path.starts_with('.')) where.path.erase(0, 1);
    return where;
  }

  JsonReader& reader_;
  Source& source_;
  JsonHandler* handler_ = nullptr;
  std::vector<Open> open_;  // innermost last; those past depth_ kept for their memory
  std::size_t depth_ = 0;
  std::size_t openKeys_ = 0;  // the keys that the open objects hold
  std::string entry_;
  bool continuing_ = false;  // a string cut by the source goes on
};

void JsonReader::Source::cut() {
  cut_ = true;
  continuing_ = true;
  inject(events_->inObject() ? "\",\"\":\"" : "\",\"");
}

bool JsonReader::Source::cutAllowed() {
  return continuing_ || (tokenStart().byte == '"' && events_->inValue());
}

void JsonReader::Source::refuseToken() {
  stopped_ = true;
  stop_ = next_;
  const Start start = tokenStart();
  JsonPlace where = events_->tokenPlace(start);
  if (start.byte < 0) {
    // White space only: where it began.
    markLine();
    where.offset = mark_.offset;
    where.line = mark_.line;
  }
  reader_.fail("more than " + std::to_string(kTokenBytes) +
                   " bytes in one string, number or run of white space",
               where);
}

void JsonReader::Source::failHere(std::string message) {
  stopped_ = true;
  JsonPlace where = events_->place();
  where.offset = offset() == 0 ? 0 : offset() - 1;
  where.line = line();
  reader_.fail(std::move(message), where);
}

JsonReader::JsonReader(InputFile& file)
    : source_(std::make_unique<Source>(file, *this)),
      events_(std::make_unique<Events>(*this, *source_)) {
  source_->attach(events_.get());
}

JsonReader::~JsonReader() = default;

bool JsonReader::read(JsonHandler& handler) {
  events_->attach(&handler);
  const bool read = Json::sax_parse(source_->begin(), Source::end(), events_.get());
  if (read && !error_ && !source_->fileEnded()) events_->endedAtNul();
  return read && !error_;
}

void JsonReader::fail(std::string message) {
  if (error_) return;
  error_ = std::move(message);
  errorLine_ = source_->line();
}

void JsonReader::fail(std::string message, const JsonPlace& where) {
  if (error_) return;
  error_ = std::move(message) + placeText(where);
  errorLine_ = where.line;
}

JsonPlace JsonReader::place() const { return events_->place(); }

const std::optional<FileFailure>& JsonReader::readFailure() const { return source_->readFailure(); }

}  // namespace velna::tools
