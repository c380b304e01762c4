// A strict JSON reader (RFC 8259) built on nlohmann's SAX parser
// (json::sax_parse): it reads a document from a file through a buffer and
// hands its values, in the document's order, to a JsonHandler, so that a
// document of any length is read in flat memory. The first error stops the
// reading: read() returns false and error() says what and where.
//
// nlohmann's lexer holds every token whole, and what it read since the last
// string or number; the bytes reach it through a filter that keeps both
// bounded: a string longer than kPieceBytes is decoded piece by piece (by
// nlohmann, or by the reader itself where a piece holds only printable ASCII
// and the escapes of U+0000 to U+00FF, all an export's byte strings hold)
// and handed to the handler in pieces, only its last piece left for the
// lexer; a run of white space reaches it as its first byte; a run of digits
// is cut after kNumberDigits (the number is then not whole, as no whole
// number within 64 bits has that many); more than kRunBytes without a
// string or a number, a NUL byte between values, a string straight after a
// value, and values nested deeper than kMaxDepth are refused.
//
// A key that an object already holds is an error: the keys of every open
// object are kept for that, each to kKeptBytes bytes and a digest of the
// rest, and the open objects together may hold at most kOpenKeys of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"

namespace velna::tools {

// Where a key or an element stands in the document: its path from the top
// (blocks[0].items[2].kind; a key other than letters, digits, '-' and '_' as
// ["\x1B"]), and the byte offset (from 0, a byte-order mark counted) and line
// where it starts. Every key of the path is shown through shownText, and a
// path of more than kShownPathBytes keeps its innermost steps after "…", so
// the path is fit for a message whatever the document holds. The top, before
// or after the document's value, has an empty path and the reader's current
// offset.
struct JsonPlace {
  std::string path;
  std::uint64_t offset = 0;
  int line = 1;
};

inline constexpr std::size_t kShownPathBytes = 160;

// What KeptText and the key checks keep of a text: its first kKeptBytes
// bytes, whole characters. Longer than any name or code the documents use,
// and than what shownText shows.
inline constexpr std::size_t kKeptBytes = 256;

// The keys the open objects may hold together; one more is refused.
inline constexpr std::size_t kOpenKeys = 4096;

// A string of more bytes than this (as the document writes it, escapes and
// all) reaches the handler in pieces.
inline constexpr std::size_t kPieceBytes = 64 * 1024;

// The digits of a run that reach the parser.
inline constexpr std::size_t kNumberDigits = 64;

// The most bytes (blanks counted once a run) the document may hold between
// two strings or numbers: brackets, commas, colons, true, false and null.
inline constexpr std::size_t kRunBytes = 1024 * 1024;

// Objects and arrays inside one another.
inline constexpr std::size_t kMaxDepth = 64;

// " (at PATH, byte offset N)", or " (at byte offset N)" at the top: the
// place as a refusal of the document names it, after its reason.
[[nodiscard]] std::string placeText(const JsonPlace& place);

// What the reader hands on, value by value. Each call returns false to stop
// the reading; the handler says why first, through JsonReader::fail.
// JsonReader::place() names the key or element being read: during key() the
// key, during a value the key it belongs to or its element, during
// endObject()/endArray() the element the object or array was.
class JsonHandler {
 public:
  virtual ~JsonHandler() = default;
  virtual bool beginObject() = 0;
  // A key of the object being read, no key twice: its first kKeptBytes bytes
  // (whole characters), `cut` when it is longer.
  virtual bool key(std::string_view key, bool cut) = 0;
  virtual bool endObject() = 0;
  virtual bool beginArray() = 0;
  virtual bool endArray() = 0;
  // A string in UTF-8, in one piece or more, each of whole characters;
  // `last` on its last (which may be empty).
  virtual bool string(std::string_view piece, bool last) = 0;
  // A number: its value when it is a whole number within 64 bits.
  virtual bool number(std::optional<std::int64_t> whole) = 0;
  virtual bool boolean(bool value) = 0;
  virtual bool null() = 0;
};

// The first kKeptBytes bytes of a text handed over in pieces of whole
// characters: once a character does not fit, nothing more is kept.
class KeptText {
 public:
  void append(std::string_view piece);
  void clear();
  [[nodiscard]] const std::string& text() const { return text_; }
  // The text was longer than what is kept.
  [[nodiscard]] bool cut() const { return cut_; }

 private:
  std::string text_;
  bool cut_ = false;
};

class JsonReader {
 public:
  // `file` must outlive the reader.
  explicit JsonReader(InputFile& file);
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // Reads the one document of the file, its value handed to `handler`;
  // true when it was read whole and nothing but white space follows it. A
  // leading UTF-8 byte-order mark is skipped.
  [[nodiscard]] bool read(JsonHandler& handler);

  // Records an error found by the handler at the current line; keeps the first.
  void fail(std::string message);
  // Records an error about what stands at `where`: the message followed by
  // placeText(where), at where's line; keeps the first.
  void fail(std::string message, const JsonPlace& where);
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
  // The line (from 1) of the first error.
  [[nodiscard]] int errorLine() const { return errorLine_; }
  // The key or element being read: the one last begun in the innermost open
  // object or array that has one.
  [[nodiscard]] JsonPlace place() const;
  // The file could not be read.
  [[nodiscard]] const std::optional<FileFailure>& readFailure() const;

 private:
  class Source;
  class Events;

  std::unique_ptr<Source> source_;
  std::unique_ptr<Events> events_;
  std::optional<std::string> error_;
  int errorLine_ = 1;
};

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& text, char32_t value);

}  // namespace velna::tools
