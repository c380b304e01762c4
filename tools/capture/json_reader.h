// A strict JSON reader (RFC 8259): nlohmann's SAX parser (json::sax_parse)
// over the bytes of a file, read through a buffer, each value handed to a
// JsonHandler in the document's order. What the parser holds stays bounded
// whatever the document holds: it reads at most kTokenBytes bytes of the
// document between two of its values (the white space and separators before
// a token and the token), a string value longer than that reaches it, and
// the handler, in pieces; a longer key, number or run of white space is
// refused. Values nest at most kMaxDepth deep, and the open objects hold at
// most kOpenKeys keys. A key that its object holds already is an error. The
// first error stops the reading: read() returns false and error() says what
// and where.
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

// The bytes of a key that the check for a key twice compares as they are;
// a longer key is kept as its first kKeptBytes and a digest of the rest.
inline constexpr std::size_t kKeptBytes = 256;

// The keys the open objects may hold together; one more is refused.
inline constexpr std::size_t kOpenKeys = 4096;

// The most bytes of the document the parser reads between two values.
inline constexpr std::size_t kTokenBytes = 2 * 1024 * 1024;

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
  // A key of the object being read, whole; no key comes twice.
  virtual bool key(std::string_view key) = 0;
  virtual bool endObject() = 0;
  virtual bool beginArray() = 0;
  virtual bool endArray() = 0;
  // A string in UTF-8: whole, or in pieces of whole characters when it is
  // longer than kTokenBytes; `last` on its last. The handler may change
  // `piece` as it likes.
  virtual bool string(std::string& piece, bool last) = 0;
  // A number: its value when it is a whole number within 64 bits.
  virtual bool number(std::optional<std::int64_t> whole) = 0;
  virtual bool boolean(bool value) = 0;
  virtual bool null() = 0;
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

}  // namespace velna::tools
