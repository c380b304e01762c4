// The JSON reader: a key twice in one object is refused at its place, the
// same key in other objects is not; places name the path and byte offset;
// strings and numbers of any length reach the handler in bounded pieces.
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
  bool key(std::string_view, bool) override { return true; }
  bool endObject() override { return true; }
  bool beginArray() override { return true; }
  bool endArray() override { return true; }
  bool string(std::string_view, bool) override { return true; }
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

// Keys of any length are told apart whole, though the reader keeps only
// their first kKeptBytes bytes.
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

// Each string as the handler saw it: its pieces, their characters and what
// KeptText keeps of them; each number's whole value.
class Recording : public Accepting {
 public:
  struct Text {
    std::size_t pieces = 0;
    std::size_t longestPiece = 0;
    std::size_t characters = 0;
    tools::KeptText kept;
  };
  bool string(std::string_view piece, bool last) override {
    if (!open_) texts.emplace_back();
    open_ = !last;
    Text& text = texts.back();
    ++text.pieces;
    text.longestPiece = std::max(text.longestPiece, piece.size());
    for (std::size_t at = 0; at < piece.size(); at += utf8Length(piece.substr(at))) ++text.characters;
    text.kept.append(piece);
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

TEST(JsonReader, StringsAndNumbersOfAnyLengthAreReadInBoundedMemory) {
  std::string mountains;
  for (int i = 0; i < 1000; ++i) mountains += "山";
  std::string escapes;
  for (int i = 0; i < 50000; ++i) escapes += "\\u00e9\\ud83d\\ude00";
  MemoryFileSystem files;
  files.put("D.json", "[\"" + mountains + "\", " + std::string(100000, '9') + ", 12, \"" +
                          std::string(1 << 20, 's') + "\", -" + std::string(19, '9') + ", \"" +
                          escapes + "\"]");
  Opened<InputFile> file = files.openForReading("D.json");
  tools::JsonReader reader(*file.file);
  Recording handler;
  ASSERT_TRUE(reader.read(handler)) << reader.error().value_or("");
  ASSERT_EQ(handler.texts.size(), 3u);
  // Whole characters up to the bound: 85 of three bytes.
  EXPECT_EQ(handler.texts[0].kept.text(), mountains.substr(0, 255));
  EXPECT_TRUE(handler.texts[0].kept.cut());
  EXPECT_EQ(handler.texts[0].characters, 1000u);
  EXPECT_EQ(handler.texts[1].characters, std::size_t{1} << 20);
  EXPECT_GT(handler.texts[1].pieces, 10u);
  // Escapes are never cut apart, a surrogate pair neither: é and 😀 whole.
  EXPECT_EQ(handler.texts[2].characters, 100000u);
  EXPECT_GT(handler.texts[2].pieces, 10u);
  for (const Recording::Text& text : handler.texts) {
    EXPECT_LE(text.longestPiece, 2 * tools::kPieceBytes);
  }
  // A number too long or beyond 64 bits is no whole number.
  const std::vector<std::optional<std::int64_t>> numbers{std::nullopt, 12, std::nullopt};
  EXPECT_EQ(handler.numbers, numbers);
}

// The strings of a document, each whole.
class Joining : public Accepting {
 public:
  bool string(std::string_view piece, bool last) override {
    if (!open_) texts.emplace_back();
    open_ = !last;
    texts.back() += piece;
    return true;
  }
  std::vector<std::string> texts;

 private:
  bool open_ = false;
};

// A long string decodes alike whether its pieces hold only printable ASCII
// and the escapes of U+0000 to U+00FF (which the reader decodes itself, as
// the export writes nothing else) or anything more (which nlohmann decodes):
// every such escape, in pieces cut anywhere among them, beside a piece that
// holds a character beyond them.
TEST(JsonReader, LongStringsDecodeAlikeWhateverTheirPiecesHold) {
  struct Escape {
    std::string_view raw;
    std::string_view text;
  };
  const Escape escapes[] = {
      {"a", "a"}, {"\\\"", "\""}, {"\\\\", "\\"}, {"\\/", "/"}, {"\\b", "\b"}, {"\\f", "\f"},
      {"\\n", "\n"}, {"\\r", "\r"}, {"\\t", "\t"}, {"\\u0000", std::string_view("\0", 1)},
      {"\\u001F", "\x1F"}, {"\\u007f", "\x7F"}, {"\x7F", "\x7F"}, {"\\u00e9", "\u00E9"},
      {"\\u00FF", "\u00FF"}, {"~ ", "~ "},
  };
  std::string raw;
  std::string text;
  for (int i = 0; raw.size() < 3 * tools::kPieceBytes; ++i) {
    const Escape& escape = escapes[static_cast<std::size_t>(i * 7) % std::size(escapes)];
    raw += escape.raw;
    text += escape.text;
  }
  const Escape beyond[] = {{"", ""}, {"\u00E9", "\u00E9"}, {"\\u0100", "\u0100"}, {"\\ud83d\\ude00", "\U0001F600"}};
  for (const Escape& middle : beyond) {
    MemoryFileSystem files;
    files.put("D.json", "[\"" + raw + std::string(middle.raw) + raw + "\"]");
    Opened<InputFile> file = files.openForReading("D.json");
    tools::JsonReader reader(*file.file);
    Joining handler;
    ASSERT_TRUE(reader.read(handler)) << middle.raw << ": " << reader.error().value_or("");
    ASSERT_EQ(handler.texts.size(), 1u);
    EXPECT_TRUE(handler.texts[0] == text + std::string(middle.text) + text) << middle.raw;
  }
}

}  // namespace
}  // namespace velna::testing
