// A strict JSON reader (RFC 8259) that pulls one value at a time from a file
// through a buffer, so that a document of any length is read in flat memory.
// The caller walks the document: beginObject/nextKey, beginArray/
// nextElement and the scalar reads. The first error stops the reader: every
// later call returns false and error() says what and where.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/file_system.h"

namespace velna::tools {

class JsonReader {
 public:
  enum class Kind { Object, Array, String, Number, Boolean, Null, Invalid };

  // `file` must outlive the reader.
  explicit JsonReader(InputFile& file);

  // The kind of the next value; Invalid at the end or before anything else.
  [[nodiscard]] Kind peek();
  [[nodiscard]] bool beginObject();
  // The next key of the object being read; false (and the object consumed)
  // at its end.
  [[nodiscard]] bool nextKey(std::string& key);
  [[nodiscard]] bool beginArray();
  // True when another element of the array being read follows; false (and
  // the array consumed) at its end.
  [[nodiscard]] bool nextElement();
  // A string as UTF-8.
  [[nodiscard]] bool readString(std::string& text);
  // A string handed over one code point at a time, for strings of any length.
  [[nodiscard]] bool readString(const std::function<bool(char32_t)>& take);
  // A number that is a whole number within 64 bits.
  [[nodiscard]] bool readInteger(std::int64_t& value);
  [[nodiscard]] bool readBoolean(bool& value);
  [[nodiscard]] bool readNull();
  // Any value, read and dropped.
  [[nodiscard]] bool skipValue();
  // True when only white space is left.
  [[nodiscard]] bool atEnd();

  // Records an error found by the caller at the current place; keeps the first.
  void fail(std::string message);
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
  // The line (from 1) of the current place.
  [[nodiscard]] int line() const { return line_; }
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
  [[nodiscard]] bool number(std::string& text);
  [[nodiscard]] bool skip(int depth);

  InputFile& file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  int line_ = 1;
  std::vector<bool> first_;  // per open container: no element read yet
  std::optional<std::string> error_;
  std::optional<FileFailure> readFailure_;
};

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& text, char32_t value);

}  // namespace velna::tools
