// The JSON reader: a key twice in one object is refused at its place, the
// same key in other objects is not; places name the path and byte offset.
#include <gtest/gtest.h>

#include <string>

#include "capture/json_reader.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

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
  if (reader.skipValue() && reader.atEnd()) return reader.error() ? "read whole, yet " + *reader.error() : "";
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

}  // namespace
}  // namespace velna::testing
