// The JSON reader: a key twice in one object is refused at its place, the
// same key in other objects is not; places name the path and byte offset;
// strings of any length reach the handler, in bounded pieces past the bound
// of a token, and a longer key, number or run of white space is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text/shown_text.h"
#include "capture/json_reader.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

// Takes every value and keeps nothing.
class Accepting : public tools::JsonHandler {
 public:
  bool beginObject() override { return true; }
  bool key(std::string_view) override { return true; }
  bool endObject() override { return true; }
  bool beginArray() override { return true; }
  bool endArray() override { return true; }
  bool string(std::string&, bool) override { return true; }
  bool number(std::optional<std::int64_t>) override { return true; }
  bool boolean(bool) override { return true; }
  bool null() override { return true; }
};

struct ReaderCase {
  std::string_view name;
  std::string json;
  std::string error;  // "LINE: MESSAGE", empty when the document is read whole
};

// The first error of reading `json` as one value, dropped.
std::string readError(const std::string& json) {
  MemoryFileSystem files;
  files.put("D.json", json);
  Opened<InputFile> file = files.openForReading("D.json");
  if (!file.file) return "cannot open";
  tools::JsonReader reader(*file.file);
  Accepting handler;
  if (reader.read(handler)) return reader.error() ? "read whole, yet " + *reader.error() : "";
  if (!reader.error()) return "stopped without an error";
  return std::to_string(reader.errorLine()) + ": " + *reader.error();
}

TEST(JsonReader, AKeyTwiceInOneObjectIsRefusedAtItsPlace) {
  const ReaderCase cases[] = {
      {"one key in sibling objects", R"([{"a":1},{"a":2}])", ""},
      {"one key outside and inside", R"({"a":{"a":1},"b":{"a":2}})", ""},
      {"a key twice", R"({"a":1,"a":2})", R"(1: duplicate property "a" (at a, byte offset 7))"},
      {"after another value of the key", R"({"a":{"b":1},"c":2,"a":3})",
       R"(1: duplicate property "a" (at a, byte offset 19))"},
      {"inside arrays", "[[0,\n{\"k\":1,  \"k\":2}]]",
       R"(2: duplicate property "k" (at [0][1].k, byte offset 14))"},
      {"the empty key", R"({"":1,"":2})", R"(1: duplicate property "" (at [""], byte offset 6))"},
      {"a key told apart by an escape", R"({"a\u0062":1,"ab":2})",
       R"(1: duplicate property "ab" (at ab, byte offset 13))"},
      {"keys that differ only after U+0000", R"({"a\u0000b":1,"a\u0000c":2})", ""},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(readError(c.json), c.error) << c.name;
}

TEST(JsonReader, APlaceNamesItsPathAndOffsetAcrossTheBuffer) {
  // Beyond the reader's 64 KiB buffer, so that offsets count every refill.
  const std::string padding(200000, ' ');
  const std::string json = "{\"list\":[1," + padding + "{\"x\":1,\"x\":2}]}";
  const std::size_t offset = json.find("\"x\"", json.find("\"x\"") + 1);
  EXPECT_EQ(readError(json), "1: duplicate property \"x\" (at list[1].x, byte offset " +
                                 std::to_string(offset) + ")");

  tools::JsonPlace top;
  top.offset = 12;
  EXPECT_EQ(tools::placeText(top), " (at byte offset 12)");
  top.path = "blocks[0]";
  EXPECT_EQ(tools::placeText(top), " (at blocks[0], byte offset 12)");
}

// Long keys are told apart whole, though the check for a key twice keeps
// only their first kKeptBytes bytes.
TEST(JsonReader, LongKeysAreComparedWhole) {
  const std::string key(100000, 'k');
  const std::string shown = std::string(40, 'k') + "\u2026";
  const std::string kept(tools::kKeptBytes, 'k');
  const ReaderCase cases[] = {
      {"a long key twice", "{\"" + key + "\":1,\"" + key + "\":2}",
       "1: duplicate property \"" + shown + "\" (at " + shown + ", byte offset " +
           std::to_string(key.size() + 6) + ")"},
      {"long keys that differ in their last byte", "{\"" + key + "a\":1,\"" + key + "b\":2}", ""},
      {"a key as long as is kept and a longer one", "{\"" + kept + "\":1,\"" + kept + "k\":2}", ""},
      {"long keys of escapes, the same", "{\"" + kept + "\\u00e9\":1,\"" + kept + "\u00e9\":2}",
       "1: duplicate property \"" + shown + "\" (at " + shown + ", byte offset " +
           std::to_string(kept.size() + 12) + ")"},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(readError(c.json), c.error) << c.name;
}

// `count` keys "k0", "k1", ... of an object, each with the value 1.
std::string keys(std::size_t count, std::string_view prefix = "k") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += "\"" + std::string(prefix) + std::to_string(i) + "\":1";
  }
  return text;
}

TEST(JsonReader, TheOpenObjectsHoldABoundedNumberOfKeys) {
  const std::size_t most = tools::kOpenKeys;
  const std::string refused = "1: more than 4096 properties in the objects being read (at ";
  const std::string outer = "{" + keys(most - 100) + ",\"inner\":{";
  const ReaderCase cases[] = {
      {"as many as may be held", "{" + keys(most) + "}", ""},
      {"one more", "{" + keys(most + 1) + "}",
       refused + "k4096, byte offset " + std::to_string(keys(most).size() + 2) + ")"},
      {"spread over nested objects", outer + keys(100) + "}}",
       refused + "inner.k99, byte offset " + std::to_string(outer.size() + keys(99).size() + 1) + ")"},
      {"in objects that have closed", "[{" + keys(most) + "},{" + keys(most) + "}]", ""},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(readError(c.json), c.error) << c.name;
}

// Each string, its pieces joined, the longest piece and how many there
// were, and each number's whole value, as the handler saw them.
class Recording : public Accepting {
 public:
  struct Text {
    std::string text;
    std::size_t pieces = 0;
    std::size_t longestPiece = 0;
  };
  bool string(std::string& piece, bool last) override {
    if (!open_) texts.emplace_back();
    open_ = !last;
    Text& text = texts.back();
    text.text += piece;
    ++text.pieces;
    text.longestPiece = std::max(text.longestPiece, piece.size());
    return true;
  }
  bool number(std::optional<std::int64_t> whole) override {
    numbers.push_back(whole);
    return true;
  }
  std::vector<Text> texts;
  std::vector<std::optional<std::int64_t>> numbers;

 private:
  bool open_ = false;
};

// `json` read whole, or the reader's error.
Recording readAll(const std::string& json) {
  MemoryFileSystem files;
  files.put("D.json", json);
  Opened<InputFile> file = files.openForReading("D.json");
  tools::JsonReader reader(*file.file);
  Recording handler;
  EXPECT_TRUE(reader.read(handler)) << reader.error().value_or("");
  return handler;
}

TEST(JsonReader, ShortStringsComeWholeAndNumbersAsWholeNumbersWhereTheyAreOnes) {
  std::string mountains;
  for (int i = 0; i < 1000; ++i) mountains += "山";
  const std::string plain(1 << 20, 's');
  const Recording read = readAll("[\"" + mountains + "\", 12, \"" + plain + "\", -" +
                                 std::string(19, '9') + ", " + std::string(300, '7') + ", 1.5]");
  ASSERT_EQ(read.texts.size(), 2u);
  EXPECT_TRUE(read.texts[0].text == mountains);
  EXPECT_TRUE(read.texts[1].text == plain);
  EXPECT_EQ(read.texts[1].pieces, 1u);
  // A number beyond 64 bits, or not whole, is no whole number.
  const std::vector<std::optional<std::int64_t>> numbers{12, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(read.numbers, numbers);
}

// Every escape decodes in a string of several times the bound of a token,
// whose pieces are cut anywhere among them: between two characters, never
// inside an escape, a character of several bytes or a surrogate pair.
TEST(JsonReader, LongStringsComeInBoundedPiecesThatDecodeAlone) {
  struct Escape {
    std::string_view raw;
    std::string_view text;
  };
  const Escape escapes[] = {
      {"a", "a"}, {"\\\"", "\""}, {"\\\\", "\\"}, {"\\/", "/"}, {"\\b", "\b"}, {"\\f", "\f"},
      {"\\n", "\n"}, {"\\r\\n", "\r\n"}, {"\\t", "\t"}, {"\\u0000", std::string_view("\0", 1)},
      {"\\u001F", "\x1F"}, {"\\u007f", "\x7F"}, {"\x7F", "\x7F"}, {"\\u00e9", "\u00E9"},
      {"\\ud83d\\ude00", "\U0001F600"}, {"\\uD83D\\uDE00", "\U0001F600"}, {"山", "山"},
      {"\\\\\\\\\\\\", "\\\\\\"}, {"\u00E9", "\u00E9"}, {"~ ", "~ "}, {"\\u0100", "\u0100"},
  };
  std::string raw;
  std::string text;
  for (int i = 0; raw.size() < 3 * tools::kTokenBytes; ++i) {
    const Escape& escape = escapes[static_cast<std::size_t>(i * 7) % std::size(escapes)];
    raw += escape.raw;
    text += escape.text;
  }
  // Only backslashes, whose cuts fall after an even run.
  std::string backslashes;
  for (std::size_t i = 0; i < tools::kTokenBytes + 99; ++i) backslashes += "\\\\";
  const std::string decoded(tools::kTokenBytes + 99, '\\');
  struct Case {
    std::string_view name;
    std::string json;
    std::string text;
  };
  const Case cases[] = {
      {"every escape, an element of an array", "[1, \"" + raw + "\", 2]", text},
      {"every escape, the value of a key", "{\"a\": 1, \"b\": \"" + raw + "\", \"c\": 2}", text},
      {"only backslashes", "[\"" + backslashes + "\"]", decoded},
  };
  for (const Case& c : cases) {
    const Recording read = readAll(c.json);
    ASSERT_EQ(read.texts.size(), 1u) << c.name;
    EXPECT_TRUE(read.texts[0].text == c.text) << c.name;
    EXPECT_GT(read.texts[0].pieces, 1u) << c.name;
    EXPECT_LE(read.texts[0].longestPiece, tools::kTokenBytes) << c.name;
  }
}

// What the parser holds is bounded: a key, a number or white space of more
// than a token may hold is refused where it starts, and so are values
// nested too deeply and a number beyond what a double holds.
TEST(JsonReader, ATokenPastTheBoundIsRefusedWhereItStarts) {
  const std::string longest(tools::kTokenBytes - 2, 'k');
  const std::string refused = "1: more than 2097152 bytes in one string, number or run of white space (at ";
  // The 65th array is refused, at the element it would be; the path keeps
  // its innermost steps within 160 bytes.
  std::string deepest = "1: values nested too deeply (at \u2026";
  for (int i = 0; i < 53; ++i) deepest += "[0]";
  deepest += ", byte offset 64)";
  const ReaderCase cases[] = {
      // The key's quotes count: the byte after a number, here ",", is read
      // with the number.
      {"a key as long as fits", "{\"a\":1,\"" + longest + "\":2}", ""},
      {"a key one byte longer", "{\"a\":1,\"" + longest + "k\":2}", refused + "byte offset 7)"},
      {"a key inside an object", "{\"a\":{\"" + longest + "k\":2}}", refused + "a, byte offset 6)"},
      {"a number", "[0,\n" + std::string(tools::kTokenBytes, '1') + "]",
       "2: more than 2097152 bytes in one string, number or run of white space (at [1], byte offset 4)"},
      // Where the reading stopped, as for every error of the parser: the
      // element last begun, where the white space starts.
      {"white space", "[0," + std::string(tools::kTokenBytes, ' ') + "1]", refused + "[0], byte offset 3)"},
      {"a number beyond a double", "[0, " + std::string(400, '9') + "]",
       "1: a number out of range (at [0], byte offset 4)"},
      {"values nested too deeply", std::string(100, '['), deepest},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(readError(c.json), c.error) << c.name;
}

}  // namespace
}  // namespace velna::testing
