// A strict JSON reader (RFC 8259) that pulls one value at a time from a file
// through a buffer, so that a document of any length is read in flat memory.
// The caller walks the document: beginObject/nextKey, beginArray/
// nextElement and the scalar reads. The first error stops the reader: every
// later call returns false and error() says what and where. A key that an
// object already holds is an error: the keys of every open object are kept
// for that, each to kKeptBytes bytes and a digest of the rest, and the open
// objects together may hold at most kOpenKeys of them. Nothing else is kept
// beyond kKeptBytes, so memory stays well under a megabyte whatever the
// document holds; strings of any length are read through readString's
// callback form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/files/file_system.h"

namespace velna::tools {

// Where a key or an element stands in the document: its path from the top
// (blocks[0].items[2].kind; a key other than letters, digits, '-' and '_' as
// ["\x1B"]), and the byte offset (from 0) and line where it starts. Every
// key of the path is shown through shownText, and a path of more than
// kShownPathBytes keeps its innermost steps after "…", so the path is fit
// for a message whatever the document holds. The top, before or after the
// document's value, has an empty path and the reader's current offset.
struct JsonPlace {
  std::string path;
  std::uint64_t offset = 0;
  int line = 1;
};

inline constexpr std::size_t kShownPathBytes = 160;

// What the reader keeps of a key or of a string read whole (readString into
// a std::string): its first kKeptBytes bytes, whole characters. Longer than
// any name or code the documents use, and than what shownText shows.
inline constexpr std::size_t kKeptBytes = 256;

// The keys the open objects may hold together; one more is refused.
inline constexpr std::size_t kOpenKeys = 4096;

// " (at PATH, byte offset N)", or " (at byte offset N)" at the top: the
// place as a refusal of the document names it, after its reason.
[[nodiscard]] std::string placeText(const JsonPlace& place);

class JsonReader {
 public:
  enum class Kind { Object, Array, String, Number, Boolean, Null, Invalid };

  // `file` must outlive the reader.
  explicit JsonReader(InputFile& file);

  // The kind of the next value; Invalid at the end or before anything else.
  [[nodiscard]] Kind peek();
  [[nodiscard]] bool beginObject();
  // The next key of the object being read, kept to kKeptBytes; false (and
  // the object consumed) at its end. A key the object already holds is
  // refused as 'duplicate property "KEY"' at the place of its second
  // appearance, a key past kOpenKeys as 'more than 4096 properties in the
  // objects being read'.
  [[nodiscard]] bool nextKey(std::string& key);
  [[nodiscard]] bool beginArray();
  // True when another element of the array being read follows; false (and
  // the array consumed) at its end.
  [[nodiscard]] bool nextElement();
  // A string as UTF-8, kept to its first kKeptBytes bytes (whole
  // characters); the rest is read and dropped.
  [[nodiscard]] bool readString(std::string& text);
  // A string handed over one code point at a time, for strings of any length.
  [[nodiscard]] bool readString(const std::function<bool(char32_t)>& take);
  // A number that is a whole number within 64 bits; a number of any length
  // is read in flat memory.
  [[nodiscard]] bool readInteger(std::int64_t& value);
  [[nodiscard]] bool readBoolean(bool& value);
  [[nodiscard]] bool readNull();
  // Any value, read and dropped.
  [[nodiscard]] bool skipValue();
  // True when only white space is left.
  [[nodiscard]] bool atEnd();

  // Records an error found by the caller at the current line; keeps the first.
  void fail(std::string message);
  // Records an error about what stands at `where`: the message followed by
  // placeText(where), at where's line; keeps the first.
  void fail(std::string message, const JsonPlace& where);
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
  // The line (from 1) of the first error; line() before any.
  [[nodiscard]] int errorLine() const { return error_ ? errorLine_ : line_; }
  // The line (from 1) of the current place.
  [[nodiscard]] int line() const { return line_; }
  // The byte offset (from 0) of the current place.
  [[nodiscard]] std::uint64_t offset() const { return base_ + position_; }
  // The key or element being read: the one last begun by nextKey or
  // nextElement in the innermost open object or array that has one.
  [[nodiscard]] JsonPlace place() const;
  // The file could not be read.
  [[nodiscard]] const std::optional<FileFailure>& readFailure() const { return readFailure_; }

 private:
  [[nodiscard]] int get();   // the next byte, -1 at the end
  [[nodiscard]] int look();  // the next byte, not taken
  void skipSpace();
  [[nodiscard]] bool expect(char c);
  [[nodiscard]] bool literal(std::string_view word);
  [[nodiscard]] bool readHex4(char32_t& value);
  [[nodiscard]] bool readUtf8(int lead, char32_t& value);
  // A number's text, kept to kKeptBytes; `whole` false when it was longer.
  [[nodiscard]] bool number(std::string& text, bool& whole);
  [[nodiscard]] bool skip(int depth);

  // An open object or array and its entry being read.
  struct Open {
    bool started = false;        // an entry begun
    std::string step;            // the entry's step of the path: ".kind", "[3]"
    std::uint64_t index = 0;     // an array's entry, from 0
    std::uint64_t start = 0;     // the offset where the entry starts
    int line = 1;                // and its line
    std::set<std::string> keys;  // an object's keys so far, as keyEntry keeps them
  };
  void begin(Open& open);

  InputFile& file_;
  std::vector<char> buffer_;
  std::uint64_t base_ = 0;  // the offset of buffer_[0]
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  int line_ = 1;
  std::vector<Open> open_;  // innermost last
  std::size_t openKeys_ = 0;  // the keys that open_ holds
  std::optional<std::string> error_;
  int errorLine_ = 1;
  std::optional<FileFailure> readFailure_;
};

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& text, char32_t value);

}  // namespace velna::tools
