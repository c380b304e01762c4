#include "capture/json_reader.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text/shown_text.h"

namespace velna::tools {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isNumberPart(int c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The backslashes that stand right before `at` in `text`.
std::size_t backslashesBefore(std::string_view text, std::size_t at) {
  std::size_t count = 0;
  while (count < at && text[at - count - 1] == '\\') ++count;
  return count;
}

// Where the raw content of a string that starts `text` may be cut, at
// `target` or a few bytes before it, so that each side decodes alone: not
// inside a UTF-8 character, not inside an escape, not between the escapes of
// a surrogate pair. `text` starts where a character starts and holds more
// than `target` bytes. In text that is no valid JSON the cut may fall
// anywhere; the error is found all the same.
std::size_t cutPoint(std::string_view text, std::size_t target) {
  std::size_t at = target;
  for (int back = 0; back < 3 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++back) {
    --at;
  }
  // The nearest escape that starts within the five bytes before: "\uXXXX"
  // is the longest.
  for (std::size_t back = 1; back <= 5 && back <= at; ++back) {
    const std::size_t start = at - back;
    if (text[start] != '\\' || backslashesBefore(text, start) % 2 != 0) continue;
    const std::size_t length = text[start + 1] == 'u' ? 6 : 2;
    if (start + length > at) at = start;
    break;
  }
  // Right after a high surrogate's escape, its low one follows.
  if (at >= 6 && text[at - 6] == '\\' && text[at - 5] == 'u' &&
      backslashesBefore(text, at - 6) % 2 == 0) {
    const int first = hexDigit(static_cast<unsigned char>(text[at - 4]));
    const int second = hexDigit(static_cast<unsigned char>(text[at - 3]));
    if (first == 0xD && second >= 0x8 && second <= 0xB) at -= 6;
  }
  return at > 0 ? at : target;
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

// A key as it is read, whole or in pieces: its kept part and two 64-bit
// sums (FNV-1a and a variant) over all of its UTF-8.
class KeyDigest {
 public:
  void clear() {
    kept_.clear();
    first_ = 14695981039346656037ULL;
    second_ = 0x84222325CBF29CE4ULL;
  }
  void add(std::string_view piece) {
    for (const unsigned char c : piece) {
      first_ = (first_ ^ c) * 1099511628211ULL;
      second_ = (second_ ^ c) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
    }
    kept_.append(piece);
  }
  [[nodiscard]] const KeptText& kept() const { return kept_; }
  // The key as the set of its object keeps it: a key kept whole as it is;
  // the kept part of a key that was cut padded with bytes FF (which no UTF-8
  // holds) past the longest whole key, then the two sums, so that two long
  // keys meet only when they are equal (or practically never).
  [[nodiscard]] std::string entry() const {
    if (!kept_.cut()) return kept_.text();
    std::string entry = kept_.text();
    entry.resize(kKeptBytes + 1, '\xFF');
    for (const std::uint64_t sum : {first_, second_}) {
      for (int shift = 0; shift < 64; shift += 8) entry += static_cast<char>(sum >> shift);
    }
    return entry;
  }

 private:
  KeptText kept_;
  std::uint64_t first_ = 0;
  std::uint64_t second_ = 0;
};

// The text of a piece of a long string (its raw content, no quotes) that
// holds only printable ASCII and the escapes of ASCII and of U+0080 to
// U+00FF: all that the export's byte strings hold, decoded here because
// nlohmann's lexer, which decodes every other piece, takes longer over
// gigabytes of them than all the rest of build. False, `text` unspecified,
// for any other piece.
bool decodedSimply(std::string_view raw, std::string& text) {
  text.clear();
  const auto plain = [](unsigned char c) { return c >= 0x20 && c <= 0x7F && c != '"' && c != '\\'; };
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t end = at;
    while (end < raw.size() && plain(static_cast<unsigned char>(raw[end]))) ++end;
    text.append(raw.substr(at, end - at));
    at = end;
    if (at == raw.size()) break;
    if (raw[at] != '\\' || at + 1 == raw.size()) return false;
    switch (raw[at + 1]) {
      case '"':
      case '\\':
      case '/': text += raw[at + 1]; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u': {
        if (at + 6 > raw.size() || raw[at + 2] != '0' || raw[at + 3] != '0') return false;
        const int high = hexDigit(static_cast<unsigned char>(raw[at + 4]));
        const int low = hexDigit(static_cast<unsigned char>(raw[at + 5]));
        if (high < 0 || low < 0) return false;
        appendUtf8(text, static_cast<char32_t>(high * 16 + low));
        at += 4;
        break;
      }
      default: return false;
    }
    at += 2;
  }
  return true;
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
    return std::string(wanted) + " expected";
  }
  const std::string_view complaint = rest.substr(0, rest.find("; last read"));
  for (const char c : complaint) {
    if (c < 0x20 || c > 0x7E) return "not valid JSON";
  }
  return std::string(complaint);
}

// The decoded text of one piece of a long string, parsed as a string of its
// own: `"` + piece + `"`.
class PieceDecoder {
 public:
  bool null() { return false; }
  bool boolean(bool) { return false; }
  bool number_integer(Json::number_integer_t) { return false; }
  bool number_unsigned(Json::number_unsigned_t) { return false; }
  bool number_float(Json::number_float_t, const std::string&) { return false; }
  bool string(std::string& text) {
    text_ = std::move(text);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return false; }
  bool key(std::string&) { return false; }
  bool end_object() { return false; }
  bool start_array(std::size_t) { return false; }
  bool end_array() { return false; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    position_ = position;
    reason_ = reasonOf(ex.what());
    return false;
  }

  std::string text_;
  std::string reason_;
  std::size_t position_ = 0;  // the byte of the error, from 1
};

}  // namespace

std::string placeText(const JsonPlace& place) {
  const std::string offset = "byte offset " + std::to_string(place.offset);
  if (place.path.empty()) return " (at " + offset + ")";
  return " (at " + place.path + ", " + offset + ")";
}

void appendUtf8(std::string& text, char32_t value) {
  if (value < 0x80) {
    text += static_cast<char>(value);
  } else if (value < 0x800) {
    text += static_cast<char>(0xC0 | (value >> 6));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    text += static_cast<char>(0xE0 | (value >> 12));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (value >> 18));
    text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  }
}

void KeptText::append(std::string_view piece) {
  if (cut_) return;
  if (text_.size() + piece.size() <= kKeptBytes) {
    text_ += piece;
    return;
  }
  // Whole characters up to the bound.
  while (!piece.empty()) {
    std::size_t length = utf8Length(piece);
    if (length == 0) length = 1;
    if (text_.size() + length > kKeptBytes) break;
    text_ += piece.substr(0, length);
    piece.remove_prefix(length);
  }
  cut_ = true;
}

void KeptText::clear() {
  text_.clear();
  cut_ = false;
}

// The document's bytes on their way to nlohmann's lexer (see the header):
// white space runs as one blank, digit runs cut, long strings handed to
// Events in pieces. It knows where every byte stood in the file, for the
// places of the document and its errors.
class JsonReader::Source {
 public:
  Source(InputFile& file, JsonReader& reader) : file_(file), reader_(reader), buffer_(kBufferSize) {}

  void attach(Events* events) { events_ = events; }

  // The iterator nlohmann reads through: an input iterator over the bytes
  // for the lexer; the one at the end compares equal once they are done.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Iterator() = default;
    explicit Iterator(Source* source) : source_(source) {}
    char operator*() const { return source_->peek(); }
    Iterator& operator++() {
      source_->take();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      source_->take();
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

  // Whether a byte is ready for the lexer; reads on to make one.
  [[nodiscard]] bool more() { return ready(); }

  // The raw offset of the lexer's byte number `parsed` (from 0); past the
  // last, the end of what was read.
  [[nodiscard]] std::uint64_t offsetOfParsed(std::uint64_t parsed) const {
    if (parsed + 1 == parsed_) return lastRaw_;
    if (parsed + 2 == parsed_) return previousRaw_;
    if (parsed >= parsed_) return offset();
    return lastRaw_;
  }

  // Where the entry after the last '{', '[' or ',' starts, and its line.
  [[nodiscard]] std::uint64_t entryStart() const { return entryStart_; }
  [[nodiscard]] int entryLine() const { return entryLine_; }
  // The raw bytes read so far, and the line of the last.
  [[nodiscard]] std::uint64_t offset() const { return base_ + position_; }
  [[nodiscard]] int line() const { return line_; }
  // The number the lexer read last had a digit run cut.
  [[nodiscard]] bool numberCut() const { return numberCut_; }
  // The lexer asked for a byte past the end of the file.
  [[nodiscard]] bool ended() const { return ended_; }
  [[nodiscard]] const std::optional<FileFailure>& readFailure() const { return readFailure_; }

 private:
  [[nodiscard]] char peek() const {
    return pendingAt_ < pending_.size() ? pending_[pendingAt_] : plain_;
  }

  void take() {
    previousRaw_ = lastRaw_;
    if (pendingAt_ < pending_.size()) {
      lastRaw_ = pendingRaw_ + pendingAt_;
      ++pendingAt_;
    } else {
      lastRaw_ = plainRaw_;
      plainReady_ = false;
    }
    ++parsed_;
  }

  bool ready() {
    if (pendingAt_ < pending_.size() || plainReady_) return true;
    if (stopped_) return false;
    const bool made = stringOpen_ ? readString() : readPlain();
    if (!made) {
      stopped_ = true;
      if (!reader_.error_ && !readFailure_) ended_ = true;
    }
    return made;
  }

  // The next byte of the file, -1 at its end or at a failure.
  int next() {
    if (position_ == filled_ && !refill()) return -1;
    const int c = static_cast<unsigned char>(buffer_[position_++]);
    if (c == '\n') countLine();
    return c;
  }

  // Reads the next bytes of the file into the buffer; false at its end or at
  // a failure.
  bool refill() {
    if (fileEnded_) return false;
    const InputFile::ReadResult got = file_.read(buffer_.data(), buffer_.size());
    if (got.failure) {
      readFailure_ = got.failure;
      fail("the file cannot be read: " + got.failure->reason);
      fileEnded_ = true;
      return false;
    }
    base_ += filled_;
    position_ = 0;
    filled_ = got.count;
    fileEnded_ = filled_ == 0;
    return !fileEnded_;
  }

  // Past INT_MAX lines the count stays there.
  void countLine() {
    if (line_ < std::numeric_limits<int>::max()) ++line_;
  }

  // A refusal of the last byte read.
  void fail(std::string message);

  void deliver(int c, std::uint64_t at) {
    plain_ = static_cast<char>(c);
    plainRaw_ = at;
    plainReady_ = true;
  }

  // The next byte outside strings that reaches the lexer; false at the end
  // or at an error.
  bool readPlain() {
    for (;;) {
      const int c = next();
      if (c < 0) return false;
      const std::uint64_t at = offset() - 1;
      if (isSpace(c)) {
        inNumber_ = false;
        if (spaceRun_) continue;
        spaceRun_ = true;
        if (!counted()) return false;
        deliver(c, at);
        return true;
      }
      spaceRun_ = false;
      // A byte-order mark (or what the lexer refuses as one) at the start.
      if (at < 3 && c >= 0x80) {
        deliver(c, at);
        return true;
      }
      if (entryPending_) {
        entryStart_ = at;
        entryLine_ = line_;
        entryPending_ = false;
      }
      if (c == '"') return openString(at);
      if (c == 0) {
        fail("a NUL byte outside a string");
        return false;
      }
      if (isNumberPart(c)) {
        if (!inNumber_) {
          inNumber_ = true;
          numberCut_ = false;
          digits_ = 0;
          run_ = 0;
        }
        if (!isDigit(c)) {
          digits_ = 0;
        } else if (++digits_ > kNumberDigits) {
          numberCut_ = true;
          continue;
        }
      } else {
        inNumber_ = false;
        if (!counted()) return false;
      }
      if (c == '{' || c == '[' || c == ',') entryPending_ = true;
      last_ = c;
      deliver(c, at);
      return true;
    }
  }

  // Counts a byte outside strings and numbers; false past kRunBytes.
  bool counted() {
    if (++run_ <= kRunBytes) return true;
    fail("more than " + std::to_string(kRunBytes) + " bytes without a string or a number");
    return false;
  }

  bool openString(std::uint64_t at) {
    // A string stands first, or after '{', '[', ',' or ':'; anywhere else
    // the lexer would read it whole before the parser refused it.
    if (last_ != 0 && last_ != '{' && last_ != '[' && last_ != ',' && last_ != ':') {
      fail("',' or ':' expected");
      return false;
    }
    last_ = '"';
    inNumber_ = false;
    run_ = 0;
    stringOpen_ = true;
    deliver('"', at);
    return true;
  }

  // The content of the string just opened, up to its closing quote: whole
  // when it is short, else its last piece, after the others went to Events.
  bool readString();
  // Decodes `piece` (raw, from `at`) and hands it to Events.
  bool handOn(std::string_view piece, std::uint64_t at);

  InputFile& file_;
  JsonReader& reader_;
  Events* events_ = nullptr;
  std::vector<char> buffer_;
  std::uint64_t base_ = 0;  // the offset of buffer_[0]
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool fileEnded_ = false;
  bool stopped_ = false;
  bool ended_ = false;
  int line_ = 1;
  std::optional<FileFailure> readFailure_;

  // What the lexer gets next: one byte, or a run of a string.
  char plain_ = 0;
  std::uint64_t plainRaw_ = 0;
  bool plainReady_ = false;
  std::string pending_;
  std::size_t pendingAt_ = 0;
  std::uint64_t pendingRaw_ = 0;  // the offset of pending_[0]
  // What it got: how many bytes, the offsets of the last two.
  std::uint64_t parsed_ = 0;
  std::uint64_t lastRaw_ = 0;
  std::uint64_t previousRaw_ = 0;

  std::string simple_;  // a piece decoded by decodedSimply
  bool stringOpen_ = false;
  bool spaceRun_ = false;
  bool inNumber_ = false;
  bool numberCut_ = false;
  std::size_t digits_ = 0;
  std::size_t run_ = 0;
  int last_ = 0;  // the last byte outside strings other than white space
  bool entryPending_ = false;
  std::uint64_t entryStart_ = 0;
  int entryLine_ = 1;
};

// nlohmann's SAX events turned into the handler's, with the places of the
// document and the check of its keys.
class JsonReader::Events {
 public:
  Events(JsonReader& reader, Source& source) : reader_(reader), source_(source) {}

  void attach(JsonHandler* handler) { handler_ = handler; }

  bool null() { return value() && handler_->null() && done(); }
  bool boolean(bool value) { return this->value() && handler_->boolean(value) && done(); }
  bool number_integer(Json::number_integer_t value) {
    return number(source_.numberCut() ? std::nullopt : std::optional<std::int64_t>(value));
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    const bool fits = !source_.numberCut() &&
                      value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return number(fits ? std::optional<std::int64_t>(static_cast<std::int64_t>(value)) : std::nullopt);
  }
  bool number_float(Json::number_float_t, const std::string&) { return number(std::nullopt); }
  bool string(std::string& text) {
    if (!long_) {
      if (!value()) return false;
    }
    long_ = false;
    return handler_->string(text, true) && done();
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true) && handler_->beginObject(); }
  bool end_object() {
    openKeys_ -= open_.back().keys.size();
    open_.pop_back();
    return handler_->endObject() && done();
  }
  bool start_array(std::size_t) { return open(false) && handler_->beginArray(); }
  bool end_array() {
    open_.pop_back();
    return handler_->endArray() && done();
  }
  bool key(std::string& text) {
    if (!long_) beginKey();
    long_ = false;
    key_.add(text);
    return checkKey() && handler_->key(key_.kept().text(), key_.kept().cut());
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    if (reader_.error_) return false;
    JsonPlace where = place();
    where.offset = source_.offsetOfParsed(position == 0 ? 0 : position - 1);
    where.line = source_.line();
    reader_.fail(source_.ended() ? std::string("the document ends early") : reasonOf(ex.what()), where);
    return false;
  }

  // A piece of a long string, before the lexer reads its last.
  bool piece(std::string_view text) {
    if (!long_) {
      long_ = true;
      if (inKeyPlace()) {
        beginKey();
      } else if (!value()) {
        return false;
      }
    }
    if (inKeyPlace()) {
      key_.add(text);
      return true;
    }
    return handler_->string(text, false);
  }

  [[nodiscard]] JsonPlace place() const {
    JsonPlace where{std::string(), source_.offset(), source_.line()};
    // The steps from the innermost out, until the next would pass the bound.
    std::size_t first = open_.size();
    std::size_t length = 0;
    bool cut = false;
    bool innermost = true;
    for (std::size_t i = open_.size(); i-- > 0;) {
      const Open& open = open_[i];
      if (!open.started) continue;
      if (innermost) {
        where.offset = open.start;
        where.line = open.line;
      } else if (length + open.step.size() > kShownPathBytes) {
        cut = true;
        break;
      }
      innermost = false;
      length += open.step.size();
      first = i;
    }
    if (cut) where.path = std::string(kEllipsis);
    for (std::size_t i = first; i < open_.size(); ++i) {
      if (open_[i].started) where.path += open_[i].step;
    }
    if (!cut && where.path.starts_with('.')) where.path.erase(0, 1);
    return where;
  }

 private:
  // An open object or array and its entry being read.
  struct Open {
    bool object = false;
    bool started = false;        // an entry begun
    bool awaitingValue = false;  // an object's key read, its value not yet
    std::string step;            // the entry's step of the path: ".kind", "[3]"
    std::uint64_t index = 0;     // an array's entry, from 0
    std::uint64_t start = 0;     // the offset where the entry starts
    int line = 1;                // and its line
    std::set<std::string> keys;  // an object's keys so far, as KeyDigest::entry gives them
  };

  void begin(Open& open) {
    if (open.started) ++open.index;
    open.started = true;
    open.start = source_.entryStart();
    open.line = source_.entryLine();
  }

  // Whether a string read now is a key.
  [[nodiscard]] bool inKeyPlace() const {
    return !open_.empty() && open_.back().object && !open_.back().awaitingValue;
  }

  // A value starts: in an array, it is the next element.
  bool value() {
    if (!open_.empty() && !open_.back().object) {
      Open& open = open_.back();
      begin(open);
      open.step = "[" + std::to_string(open.index) + "]";
    }
    return true;
  }

  // A value is read whole.
  bool done() {
    if (!open_.empty() && open_.back().object) open_.back().awaitingValue = false;
    return true;
  }

  bool number(std::optional<std::int64_t> whole) { return value() && handler_->number(whole) && done(); }

  bool open(bool object) {
    if (!value()) return false;
    if (open_.size() >= kMaxDepth) {
      reader_.fail("values nested too deeply", place());
      return false;
    }
    open_.emplace_back();
    open_.back().object = object;
    return true;
  }

  void beginKey() {
    begin(open_.back());
    key_.clear();
  }

  bool checkKey() {
    Open& open = open_.back();
    open.step = keyStep(key_.kept().text());
    open.awaitingValue = true;
    if (!open.keys.insert(key_.entry()).second) {
      reader_.fail("duplicate property \"" + shownText(key_.kept().text()) + "\"", place());
      return false;
    }
    if (++openKeys_ > kOpenKeys) {
      reader_.fail("more than " + std::to_string(kOpenKeys) + " properties in the objects being read",
                   place());
      return false;
    }
    return true;
  }

  JsonReader& reader_;
  Source& source_;
  JsonHandler* handler_ = nullptr;
  std::vector<Open> open_;  // innermost last
  std::size_t openKeys_ = 0;  // the keys that open_ holds
  bool long_ = false;  // a string given in pieces is being read
  KeyDigest key_;
};

bool JsonReader::Source::readString() {
  stringOpen_ = false;
  std::string& content = pending_;
  content.clear();
  pendingAt_ = 0;
  pendingRaw_ = offset();
  for (;;) {
    // At the end the lexer finds the string open.
    if (position_ == filled_ && !refill()) return !content.empty() && !reader_.error_;
    // The buffer's bytes go into `content`, up to the closing quote: the
    // first after an even number of backslashes (counted on into what
    // `content` holds already).
    const std::string_view data(buffer_.data() + position_, filled_ - position_);
    std::size_t closing = std::string_view::npos;
    for (std::size_t at = 0; (at = data.find('"', at)) != std::string_view::npos; ++at) {
      std::size_t backslashes = backslashesBefore(data, at);
      if (backslashes == at) backslashes += backslashesBefore(content, content.size());
      if (backslashes % 2 == 0) {
        closing = content.size() + at;
        break;
      }
    }
    const std::size_t used = closing == std::string::npos ? data.size() : closing - content.size() + 1;
    for (std::size_t at = 0; (at = data.find('\n', at)) < used; ++at) countLine();
    content.append(data.substr(0, used));
    position_ += used;
    // What is more than a piece goes to Events, in pieces.
    const std::size_t length = closing == std::string::npos ? content.size() : closing;
    std::size_t handed = 0;
    while (length - handed > kPieceBytes) {
      const std::string_view rest = std::string_view(content).substr(handed);
      const std::size_t cut = cutPoint(rest, kPieceBytes);
      if (!handOn(rest.substr(0, cut), pendingRaw_)) return false;
      pendingRaw_ += cut;
      handed += cut;
    }
    content.erase(0, handed);
    if (closing != std::string::npos) return true;
  }
}

void JsonReader::Source::fail(std::string message) {
  JsonPlace where = events_->place();
  where.offset = offset() == 0 ? 0 : offset() - 1;
  where.line = line_;
  reader_.fail(std::move(message), where);
}

bool JsonReader::Source::handOn(std::string_view piece, std::uint64_t at) {
  if (decodedSimply(piece, simple_)) return events_->piece(simple_);
  std::string text;
  text.reserve(piece.size() + 2);
  text += '"';
  text += piece;
  text += '"';
  PieceDecoder decoded;
  if (!Json::sax_parse(text, &decoded)) {
    JsonPlace where = events_->place();
    const std::size_t position = decoded.position_;
    // The error's byte in `text` is position - 1, one past the quote added.
    where.offset = at + (position >= 2 ? position - 2 : 0);
    where.line = line_;
    reader_.fail(decoded.reason_.empty() ? std::string("not valid JSON") : decoded.reason_, where);
    return false;
  }
  return events_->piece(decoded.text_);
}

JsonReader::JsonReader(InputFile& file)
    : source_(std::make_unique<Source>(file, *this)),
      events_(std::make_unique<Events>(*this, *source_)) {
  source_->attach(events_.get());
}

JsonReader::~JsonReader() = default;

bool JsonReader::read(JsonHandler& handler) {
  events_->attach(&handler);
  const bool read = Json::sax_parse(Source::Iterator(source_.get()), Source::Iterator(), events_.get());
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
