// `build`: the text format encoded into a capture, or refused with no capture.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "capture/capture_build.h"
#include "capture/export_events.h"
#include "capture/json_reader.h"
#include "base/text/shown_text.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

// A build of the capture as the text gives it, damage and all.
tools::BuildOptions asWritten() {
  tools::BuildOptions options;
  options.asWritten = true;
  return options;
}

// Puts the text at T.txt and builds T.VEL from it in the caller's file system, so that failures
// planned there beforehand apply and the capture can be looked at afterwards.
tools::BuildResult build(MemoryFileSystem& files, const std::string& text,
                         const tools::BuildOptions& options = {}) {
  files.put("T.txt", text);
  return tools::buildCapture(files, "T.txt", "T.VEL", options);
}

// The line ends of the text must not reach the capture: with "\n" or "\r\n" its records are parted
// by CR LF. The comment and the blank line give no bytes, and the last line needs no line end.
TEST(CaptureBuild, EncodesTheTextLineByLine) {
  for (const std::string ending : {"\n", "\r\n"}) {
    MemoryFileSystem files;
    const tools::BuildResult result =
        build(files, "# a comment" + ending + "[telephone]" + ending + "single: A" + ending + "end" +
                         ending + ending + "finish");
    EXPECT_FALSE(result.refusal);
    EXPECT_FALSE(result.failure);
    // The last two digits of a record bring the sum of its bytes to a multiple of 256:
    // 01+00+00+02+00 is 3, so FD; 01+C0+00+00+41 is 102 in hexadecimal, so FE. No CR LF follows
    // the last record, so the capture has 13+13+11+11 bytes and three line ends, 54 in all.
    const std::string expected = record(": 01 00 00 02 00 FD") + "\r\n" +
                                 record(": 01 C0 00 00 41 FE") + "\r\n" +
                                 record(": 00 00 00 01 FF") + "\r\n" + record(": 00 00 00 FF 01");
    EXPECT_EQ(files.content("T.VEL"), expected) << hexDump(ending);
    EXPECT_EQ(result.bytesWritten, expected.size());
  }
}

// The two bytes CE A9 are one valid UTF-8 character, U+03A9, so the refusal is about the character
// and not about broken text. It stands on the third line, after a field that is accepted, which
// shows that the line counted is that of the bad field and not of its block.
TEST(CaptureBuild, ARefusedCharacterGivesItsLineAndNoCapture) {
  MemoryFileSystem files;
  const tools::BuildResult result = build(files, "[telephone]\nsingle: A\nsingle: \xCE\xA9\nend\n");
  ASSERT_TRUE(result.refusal);
  EXPECT_EQ(result.refusal->line, 3);
  EXPECT_FALSE(result.refusal->reason.empty());
  EXPECT_FALSE(files.written("T.VEL"));
}

// A failure concerns a file and a refusal concerns the text, so the two are told in different
// members of the result. Neither case here gets as far as a capture.
TEST(CaptureBuild, AMissingTextOrAnUnwritableCaptureIsAFailure) {
  MemoryFileSystem files;
  const tools::BuildResult missing = tools::buildCapture(files, "NONE.txt", "T.VEL");
  ASSERT_TRUE(missing.failure);
  // rfind with position 0 matches at the start alone, so this tests the prefix and leaves the
  // wording of the cause open.
  EXPECT_EQ(missing.failure->rfind("opening NONE.txt: ", 0), 0u) << *missing.failure;

  // Planned on the same file system, where the first call left no text behind; build() puts one
  // there, so what fails now is the creating of the capture.
  files.failCreate("T.VEL", FileFailure{FatalError::PermissionDenied, "permission denied"});
  const tools::BuildResult refused = build(files, "finish\n");
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(*refused.failure, "creating T.VEL: permission denied");
}

// What in `text` a terminal would act on, or would show otherwise than the
// bytes say: a byte 00-1F or 7F, a C1 control (U+0080-U+009F), U+202E, a
// byte outside valid UTF-8; shown with its offset. Empty when there is none.
std::string activeCharacterIn(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Length(text.substr(at));
    // Has to return here: a length of 0 would not move `at` forward, and the loop would not end.
    if (length == 0) return "a byte outside UTF-8 at " + std::to_string(at);
    const char32_t c = codePoint(text.substr(at, length));
    // Compares the decoded character, not its bytes: U+009B is stored as C2 9B, and neither byte
    // alone tells a control from a part of some other character. The middle range takes in 7F
    // together with the C1 controls.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x202E) {
      // Shown as hexadecimal digits, so that the test's own message does not send the character to
      // the terminal.
      return hexDump(text.substr(at, length)) + " at " + std::to_string(at);
    }
    at += length;
  }
  return {};
}

// One document that build must refuse. `json` and `expected` own their text because many cases are
// put together at run time, with offsets worked out from the lengths of the parts.
struct JsonRefusal {
  std::string_view name;
  std::string json;
  std::string expected;  // "LINE: REASON"
};

// Every case is refused with its line and reason, and no capture is written.
void expectRefused(std::span<const JsonRefusal> cases) {
  for (const JsonRefusal& c : cases) {
    MemoryFileSystem files;
    const tools::BuildResult result = build(files, c.json);
    // Guards the uses of `refusal` below. A failed ASSERT leaves this function only: the cases
    // after it are skipped, and the calling test goes on.
    ASSERT_TRUE(result.refusal) << c.name;
    EXPECT_EQ(std::to_string(result.refusal->line) + ": " + result.refusal->reason, c.expected) << c.name;
    EXPECT_FALSE(files.written("T.VEL")) << c.name;
  }
}

// Each message is compared whole: line, reason, path and byte offset. Text quoted from the
// document must come out escaped and cut short, because the message may be shown on a terminal and
// the document may hold escape sequences or very long strings.
TEST(CaptureBuild, JsonIsRefusedWithThePathAndOffsetAndNothingActiveQuoted) {
  const std::string head = R"({"format":"velna-capture","version":1,)";  // 38 bytes
  // 50 bytes long, so after `head` a field object starts at offset 88 and its first key at 89.
  // These two numbers come back in many of the expected messages.
  const std::string fields = R"("blocks":[{"kind":"telephone","items":[{"fields":[)";
  const std::string close = "]}]}]}";
  const std::string longKey(100000, 'k');
  std::string escapes;
  // In the document each of these is six characters that decode to the single byte 1B.
  for (int i = 0; i < 1000; ++i) escapes += "\\u001b";
  std::string shownEscapes;
  // The quote is cut after 40 characters of the key, not of the message: 40 escapes shown as four
  // characters each take 160 bytes.
  for (int i = 0; i < 40; ++i) shownEscapes += "\\x1B";
  // Ten objects inside "damage", each under a key of twenty letters, then a
  // key twice: the path keeps its innermost steps within 160 bytes.
  const std::string letters(20, 'a');
  std::string deep = "\"damage\":";
  for (int i = 0; i < 10; ++i) deep += "{\"" + letters + "\":";
  deep += R"({"x":1,"x":2})" + std::string(10, '}') + "}";
  // Seven steps of 21 bytes and ".x" make 149 bytes; an eighth step would make 170 and pass the
  // 160. The ellipsis in front stands for the outer steps left out.
  std::string deepPath = "\u2026";
  for (int i = 0; i < 7; ++i) deepPath += "." + letters;
  deepPath += ".x";
  // `"damage":`, ten of `{"` LETTERS `":`, then `{"x":1,`.
  const std::size_t deepOffset = head.size() + 9 + 10 * (letters.size() + 4) + 7;
  // Longer than 64 KiB by itself, so the second "version" lies at 70038. An offset counted from
  // the start of some block of input, and not from that of the document, would differ from it.
  const std::string padding(70000, ' ');
  // A field of 256 codes: more than the 255 bytes of a record.
  const std::string codesOpen = head + fields + R"({"kind":"single-byte","text":"A","codes":[)";
  std::string nulls = "null";
  // With the one above this makes 256 codes. Each "null," takes five bytes, so the code with index
  // 255, the first too many, starts 255 * 5 bytes after the opening bracket.
  for (int i = 1; i < 256; ++i) nulls += ",null";
  // This and the next prefix end exactly where the key under test begins, so their size() is the
  // expected offset.
  const std::string fieldOpen = head + fields + R"({"kind":"single-byte","text":"A",)";
  const std::string itemOpen = head + R"("blocks":[{"kind":"telephone","items":[{)";
  std::string kanji;
  // Three bytes each in the document but two in a double-byte field, so the message speaks of 400
  // bytes and not of 600.
  for (int i = 0; i < 200; ++i) kanji += "山";
  // Keys in "damage" up to one past what the open objects may hold, beside
  // the three of the top.
  std::string manyKeys = head + "\"damage\":{";
  std::size_t lastKeyOffset = 0;
  // Runs up to k4093, which is 4094 keys; with "format", "version" and "damage" that makes 4097,
  // one more than the 4096 allowed.
  for (std::size_t i = 0; i + 3 <= tools::kOpenKeys; ++i) {
    if (i > 0) manyKeys += ",";
    // Overwritten on each pass and taken after the comma, so in the end it is the offset of the
    // last key's opening quote, where the refusal is expected.
    lastKeyOffset = manyKeys.size();
    manyKeys += "\"k" + std::to_string(i) + "\":1";
  }
  manyKeys += "}}";

  const JsonRefusal cases[] = {
      {"a code beyond 32 bits in a single-byte field",
       head + fields + R"({"kind":"single-byte","text":"A","codes":["FFFFFFFFFFFF"]})" + close,
       "1: item 1 of [telephone]: code \"FFFFFFFFFFFF\" is not two hexadecimal digits "
       "(at blocks[0].items[0].fields[0].codes[0], byte offset 130)"},
      {"a code beyond 32 bits in a double-byte field",
       head + fields + R"({"kind":"double-byte","text":"山川","codes":[null,"7FFFFFFF7FFF"]})" + close,
       "1: item 1 of [telephone]: code \"7FFFFFFF7FFF\" is not four hexadecimal digits "
       "(at blocks[0].items[0].fields[0].codes[1], byte offset 140)"},
      {"a code named by its own line",
       head + fields + "{\"kind\":\"single-byte\",\"text\":\"AB\",\n\"codes\":[null,\n\"123\"]\n}" + close,
       "3: item 1 of [telephone]: code \"123\" is not two hexadecimal digits "
       "(at blocks[0].items[0].fields[0].codes[1], byte offset 138)"},
      {"more codes than a record holds", codesOpen + nulls + "]}" + close,
       "1: the field has more than 255 codes, more than a record holds "
       "(at blocks[0].items[0].fields[0].codes[255], byte offset " +
           std::to_string(codesOpen.size() + 255 * 5) + ")"},
      {"a key twice at the top",
       R"({"format":"velna-capture","format":"velna-capture","version":1})",
       "1: duplicate property \"format\" (at format, byte offset 26)"},
      {"a block's kind twice", head + R"("blocks":[{"kind":"telephone","kind":"memo"}]})",
       "1: duplicate property \"kind\" (at blocks[0].kind, byte offset 68)"},
      {"a field's text twice",
       head + fields + R"({"kind":"single-byte","text":"A","text":"B"})" + close,
       "1: duplicate property \"text\" (at blocks[0].items[0].fields[0].text, byte offset 121)"},
      {"a key twice inside damage", head + R"("damage":{"offset":1,"kind":"x","offset":2}})",
       "1: duplicate property \"offset\" (at damage.offset, byte offset 70)"},
      {"a key twice beyond the first 64 KiB", head + padding + R"("version":1})",
       "1: duplicate property \"version\" (at version, byte offset " +
           std::to_string(head.size() + padding.size()) + ")"},
      {"a key twice deep inside damage", head + deep,
       "1: duplicate property \"x\" (at " + deepPath + ", byte offset " +
           std::to_string(deepOffset) + ")"},
      {"ESC in a key", head + R"("\u001b[2J":1})",
       R"(1: unknown property "\x1B[2J" (at ["\x1B[2J"], byte offset 38))"},
      {"OSC in a key", head + R"("\u001b]0;owned\u0007":1})",
       R"(1: unknown property "\x1B]0;owned\x07" (at ["\x1B]0;owned\x07"], byte offset 38))"},
      {"C1 in a key", head + R"("\u009b31m":1})",
       R"(1: unknown property "\xC2\x9B31m" (at ["\xC2\x9B31m"], byte offset 38))"},
      {"U+202E in a key", head + R"("a\u202eb":1})",
       R"(1: unknown property "a\u202Eb" (at ["a\u202Eb"], byte offset 38))"},
      {"NUL in a key", head + R"("a\u0000b":1})",
       R"(1: unknown property "a\x00b" (at ["a\x00b"], byte offset 38))"},
      {"ESC in a block's kind", head + R"("blocks":[{"kind":"\u001b[2J"}]})",
       R"(1: unknown block kind "\x1B[2J" (at blocks[0].kind, byte offset 49))"},
      {"OSC in a field's kind", head + fields + R"({"kind":"\u001b]8;;x\u0007"})" + close,
       R"(1: unknown field kind "\x1B]8;;x\x07" (at blocks[0].items[0].fields[0].kind, byte offset 89))"},
      {"C1 in a field's text", head + fields + R"({"kind":"single-byte","text":"\u0085"})" + close,
       R"(1: item 1 of [telephone]: character U+0085 has no organizer code in a single-byte field )"
       R"((at blocks[0].items[0].fields[0], byte offset 88))"},
      {"U+202E in a code",
       head + fields + R"({"kind":"single-byte","text":"A","codes":["\u202e"]})" + close,
       R"(1: item 1 of [telephone]: code "\u202E" is not two hexadecimal digits )"
       R"((at blocks[0].items[0].fields[0].codes[0], byte offset 130))"},
      {"NUL in a mode", head + R"("blocks":[{"mode":"\u0000"}]})",
       R"(1: the mode "\x00" is not two hexadecimal digits (at blocks[0].mode, byte offset 49))"},
      {"a very long key", head + "\"" + longKey + "\":1}",
       "1: unknown property \"" + std::string(40, 'k') + "\u2026\" (at " + std::string(40, 'k') +
           "\u2026, byte offset 38)"},
      {"a very long key of escapes", head + "\"" + escapes + "\":1}",
       "1: unknown property \"" + shownEscapes + "\u2026\" (at [\"" + shownEscapes +
           "\u2026\"], byte offset 38)"},
      {"a very long block kind", head + "\"blocks\":[{\"kind\":\"" + longKey + "\"}]}",
       "1: unknown block kind \"" + std::string(40, 'k') +
           "\u2026\" (at blocks[0].kind, byte offset 49)"},
      {"a record longer than any", fieldOpen + "\"record\":\":" + std::string(600, '0') + "\"}" + close,
       "1: a record is longer than the 521 bytes of the longest record "
       "(at blocks[0].items[0].fields[0].record, byte offset " + std::to_string(fieldOpen.size()) + ")"},
      {"an item's long before ahead of its fields",
       itemOpen + "\"before\":\"" + std::string(tools::kGapBytes + 1, 'x') + "\",\"fields\":[]}]}]}",
       "1: an item's \"before\" of more than 65536 bytes stands before its \"fields\"; put it after "
       "them (at blocks[0].items[0].before, byte offset " + std::to_string(itemOpen.size()) + ")"},
      {"a gap beside a property", head + R"("blocks":[{"gap":"x","kind":"memo"}]})",
       "1: \"gap\" stands alone in its element (at blocks[0].kind, byte offset 59)"},
      {"a gap after a property", head + R"("blocks":[{"kind":"memo","gap":"x"}]})",
       "1: \"gap\" stands alone in its element (at blocks[0].gap, byte offset 63)"},
      {"a text far longer than a record", head + fields + R"({"kind":"single-byte","text":")" +
                                              std::string(100000, 'A') + "\"}" + close,
       "1: item 1 of [telephone]: the field needs 100000 bytes, at most 255 fit in a record "
       "(at blocks[0].items[0].fields[0], byte offset " + std::to_string(head.size() + fields.size()) + ")"},
      {"a double-byte text longer than a record",
       head + fields + R"({"kind":"double-byte","text":")" + kanji + "\"}" + close,
       "1: item 1 of [telephone]: the field needs 400 bytes, at most 255 fit in a record "
       "(at blocks[0].items[0].fields[0], byte offset " + std::to_string(head.size() + fields.size()) + ")"},
      {"a version of many digits", R"({"format":"velna-capture","version":)" + std::string(300, '1') + "}",
       "1: a whole number expected"},
      {"more properties than are kept", manyKeys,
       "1: more than 4096 properties in the objects being read (at damage.k4093, byte offset " +
           std::to_string(lastKeyOffset) + ")"},
  };
  // Does more than expectRefused: it also asks that no failure is reported next to the refusal,
  // and that the message is short and holds nothing a terminal would act on.
  for (const JsonRefusal& c : cases) {
    MemoryFileSystem files;
    const tools::BuildResult result = build(files, c.json);
    ASSERT_TRUE(result.refusal) << c.name;
    EXPECT_FALSE(result.failure) << c.name;
    const std::string got = std::to_string(result.refusal->line) + ": " + result.refusal->reason;
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(activeCharacterIn(got), "") << c.name << ": " << hexDump(got);
    // A bound that does not depend on the length of the document. The key of a thousand escapes,
    // quoted once as the property and once in the path, comes to 374 bytes.
    EXPECT_LT(got.size(), 400u) << c.name;
    EXPECT_FALSE(files.written("T.VEL")) << c.name;
  }
}

// One document that build must accept, with the exact bytes of the capture it must give.
struct LongJson {
  std::string_view name;
  std::string json;
  std::string capture;
};

// Every case is built, its capture written whole and counted. The cases
// place bytes (gaps, "after") that no restore takes: they are built as
// written.
void expectBuilt(std::span<const LongJson> cases) {
  for (const LongJson& c : cases) {
    MemoryFileSystem files;
    const tools::BuildResult result = build(files, c.json, asWritten());
    // The reason streamed here is evaluated when the assertion fails, and then there is a refusal
    // to read it from.
    ASSERT_FALSE(result.refusal) << c.name << ": " << result.refusal->reason;
    EXPECT_FALSE(result.failure) << c.name;
    EXPECT_EQ(files.content("T.VEL"), c.capture) << c.name;
    EXPECT_EQ(result.bytesWritten, c.capture.size()) << c.name;
  }
}

// Elements of any length build their bytes back in place: gaps in every
// array, a "before" far past what the export writes wherever the element's
// record follows it, and long values where build reads none.
TEST(CaptureBuild, JsonOfAnyLengthGivesItsBytesInPlace) {
  const std::string head = R"({"format":"velna-capture","version":1,)";
  const std::string mode = record(": 01 00 00 02 00 FD");
  const std::string field = record(": 01 C0 00 00 41 FE");
  const std::string end = record(": 00 00 00 01 FF");
  const std::string finish = record(": 00 00 00 FF 01");
  std::vector<std::string> runs;
  // Each run has 3 * 65536 + 7 = 196615 bytes, so it is no whole multiple of kGapBytes and a lost
  // tail would show. Four different letters show whether a run came out in another's place.
  for (const char c : {'a', 'b', 'c', 'd'}) runs.emplace_back(3 * tools::kGapBytes + 7, c);
  // In the first case the default CR LF stands before a record, after any gap, and the capture's
  // first record has none even behind the gap "A". In the second a "before" takes the place of
  // that CR LF, and an item's own goes before the record that ends the item, not before its first
  // field. In the third "damage" is read but gives no bytes; its number of 300 digits still fits a
  // double.
  const LongJson cases[] = {
      {"a gap in every array",
       head + R"("blocks":[{"gap":"A"},{"kind":"telephone","items":[{"gap":"B\r\n"},)" +
           R"({"fields":[{"gap":"C"},{"kind":"single-byte","text":"A"}]}]}],"finish":{}})",
       "A" + mode + "B\r\nC\r\n" + field + "\r\n" + end + "\r\n" + finish},
      {"a long before in a block, a field, an item and finish",
       head + R"("blocks":[{"kind":"telephone","before":")" + runs[0] + R"(","items":[{"fields":[)" +
           R"({"kind":"single-byte","text":"A","before":")" + runs[1] + R"("}],"before":")" + runs[2] +
           R"("}]}],"finish":{"before":")" + runs[3] + "\"}}",
       runs[0] + mode + runs[1] + field + runs[2] + end + runs[3] + finish},
      {"a long message and number in damage",
       head + R"("finish":{},"damage":{"offset":)" + std::string(300, '7') + R"(,"message":")" +
           std::string(1 << 20, 'm') + "\"}}",
       finish},
  };
  expectBuilt(cases);
}

// The document of a small capture written in many orders of its keys: each
// builds the same capture. Two cases say what a capture is when the bytes
// held for a later key pass what build holds, one that it still builds.
TEST(CaptureBuild, JsonKeysInAnyOrderAndAByteOrderMarkGiveTheSameCapture) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string mode = record(": 01 00 00 02 00 FD");
  const std::string memo = record(": 01 00 00 02 10 ED");
  const std::string field = record(": 01 C0 00 00 41 FE");
  // Differs from the plain end record in its second byte, 80 in place of 00, which takes the
  // checksum from FF to 7F.
  const std::string marked = record(": 00 80 00 01 7F");
  const std::string finish = record(": 00 00 00 FF 01");
  // The last CR LF comes from "after" in the documents; a record brings its line end in front of
  // it, not behind.
  const std::string capture = mode + "\r\n" + field + "\r\n" + marked + "\r\n" + finish + "\r\n";
  const std::string head = R"({"format":"velna-capture","version":1,)";
  const std::string fieldA = R"({"kind":"single-byte","text":"A"})";
  const std::string exportOrder = head + R"("blocks":[{"kind":"telephone","mode":"00","items":[)" +
                                  R"({"fields":[)" + fieldA + R"(],"marked":true}]}],)" +
                                  R"("finish":{},"after":"\r\n"})";
  // Alphabetical, as a program that sorts keys would write the document. It puts "after" ahead of
  // the blocks and "items" ahead of the block's kind and mode, so both have to be held.
  const std::string sorted = std::string(R"({"after":"\r\n","blocks":[{"items":[{"fields":[)") +
                             R"({"kind":"single-byte","text":"A"}],"marked":true}],)" +
                             R"("kind":"telephone","mode":"00"}],"finish":{},)" +
                             R"("format":"velna-capture","version":1})";
  // The export's order turned round at each level: the mark comes before the fields, the text
  // before its kind, and "format" at the very end.
  const std::string reversed = std::string(R"({"after":"\r\n","finish":{},"blocks":[{"items":[{"marked":true,)") +
                               R"("fields":[{"text":"A","kind":"single-byte"}]}],"mode":"00",)" +
                               R"("kind":"telephone"}],"version":1,"format":"velna-capture"})";
  const std::string block = R"({"kind":"telephone","items":[{"fields":[)" + fieldA + R"(]}]})";
  const std::string held(tools::kGapBytes, 'g');
  std::string gaps;  // 65 gap elements: more than the 4 MiB held of a part
  // 65 * 65536 is 4259840, past the limit of 4194304 by one element; 64 of them would fill it
  // exactly.
  for (int i = 0; i < 65; ++i) gaps += std::string(i > 0 ? "," : "") + "{\"gap\":\"" + held + "\"}";
  std::string heldBytes;
  for (int i = 0; i < 65; ++i) heldBytes += held;
  // 5 MiB, so "after" alone passes what is held.
  const std::string longAfter(5 << 20, 'z');
  // Gaps of 4 MiB less 10 bytes: a record of 13 bytes passes what is held.
  std::string nearlyHeld;
  std::string nearlyHeldBytes;
  for (int i = 0; i < 64; ++i) {
    // 63 full gaps and one of 65526 bytes make 4194294. The 10 bytes left are fewer than the 13 of
    // the field record, so the limit is passed by a record and not by a gap.
    const std::string bytes(i < 63 ? tools::kGapBytes : tools::kGapBytes - 10, 'n');
    nearlyHeld += std::string(i > 0 ? "," : "") + "{\"gap\":\"" + bytes + "\"}";
    nearlyHeldBytes += bytes;
  }

  // Passing the limit does not refuse a document by itself. A long "after" is accepted when no
  // block follows that would have to go in front of it, and long items are accepted when their
  // block's kind came first or does not come at all. The refusals further down are the same
  // documents with the late part added.
  const LongJson cases[] = {
      {"the export's order", exportOrder, capture},
      {"every object's keys sorted", sorted, capture},
      {"every object's keys reversed", reversed, capture},
      {"a byte-order mark", bom + exportOrder, capture},
      {"a byte-order mark and white space before sorted keys", bom + "\r\n \t" + sorted, capture},
      {"a block's own keys after its items",
       head + R"("blocks":[{"items":[{"fields":[)" + fieldA + R"(],"marked":true}],"before":"xy",)" +
           R"("record":":0100000200FD","kind":"telephone"}]})",
       "xy" + mode + "\r\n" + field + "\r\n" + marked},
      {"an item's mark, before and record ahead of its fields",
       head + R"("blocks":[{"kind":"telephone","items":[{"marked":true,"before":"--",)" +
           R"("record":":008000017F","fields":[)" + fieldA + "]}]}]}",
       mode + "\r\n" + field + "--" + marked},
      {"a block without a mode first, its keys sorted, then another",
       head + R"("blocks":[{"items":[{"fields":[)" + fieldA + R"(]}],"kind":null,"mode":null},)" +
           R"({"items":[],"kind":"memo"}]})",
       field + "\r\n" + record(": 00 00 00 01 FF") + "\r\n" + memo},
      {"after and finish before the blocks",
       R"({"after":"Z","finish":{"before":"\n"},"version":1,"format":"velna-capture","blocks":[)" +
           block + "]}",
       mode + "\r\n" + field + "\r\n" + record(": 00 00 00 01 FF") + "\n" + finish + "Z"},
      {"a block's kind after its items (once refused)",
       R"({"format": "velna-capture", "version": 1, "blocks": [{"items": [], "kind": "memo"}]})",
       memo},
      {"after before blocks (once refused)",
       R"({"format": "velna-capture", "version": 1, "after": "", "blocks": []})", ""},
      {"more than is held of after ahead of empty blocks",
       R"({"after":")" + longAfter + R"(","blocks":[],"format":"velna-capture","version":1})",
       longAfter},
      {"more than is held of a block's items after its kind",
       head + R"("blocks":[{"kind":"memo","items":[)" + gaps + "]}]}", memo + heldBytes},
      {"a field's record where the items after the block's kind pass what is held",
       head + R"("blocks":[{"kind":"memo","items":[)" + nearlyHeld + R"(,{"fields":[)" + fieldA + "]}]}]}",
       memo + nearlyHeldBytes + "\r\n" + field + "\r\n" + record(": 00 00 00 01 FF")},
      {"a block's first record where its items pass what is held",
       head + R"("blocks":[{"kind":"memo"},{"items":[)" + nearlyHeld + R"(,{"fields":[)" + fieldA + "]}]}]}",
       memo + nearlyHeldBytes + "\r\n" + field + "\r\n" + record(": 00 00 00 01 FF")},
  };
  expectBuilt(cases);

  // Ends right before the late "kind", as the next string ends right before the first block, so
  // their sizes are the expected offsets.
  const std::string longItems = head + R"("blocks":[{"items":[)" + gaps + "],";
  const std::string afterFirst = R"({"after":")" + longAfter + R"(","blocks":[)";
  const JsonRefusal refusals[] = {
      {"a block's kind after more than is held of its items", longItems + R"("kind":"memo"}]})",
       "1: a block's \"kind\" comes after more than 4194304 bytes of its items; put it before them "
       "(at blocks[0].kind, byte offset " + std::to_string(longItems.size()) + ")"},
      {"a block after more than is held of after", afterFirst + R"({"kind":"memo"}]})",
       "1: \"blocks\" comes after more than 4194304 bytes of \"after\", which the capture holds "
       "after it; put it before them (at blocks[0], byte offset " + std::to_string(afterFirst.size()) +
           ")"},
  };
  expectRefused(refusals);
}

// A value of the wrong kind, or a key twice, is refused with the path of the
// key or element and the byte offset where it starts, in documents of any
// order of keys and after a byte-order mark (whose bytes the offset counts).
TEST(CaptureBuild, JsonOfTheWrongTypeOrAKeyTwiceIsRefusedWithItsPathAndOffset) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string head = R"({"version":1,"format":"velna-capture","blocks":[{"items":[)";
  const std::string items = R"({"fields":[]},{"fields":[]},{"fields":[]},)";
  const std::string fields = R"({"fields":[{"kind":"single-byte","text":"A"},)";
  // Sizes are taken from the joined strings, so a changed prefix moves the expected offsets along
  // with it.
  const std::string fourth = head + items;  // items[3] starts here
  const std::string second = fourth + fields;  // items[3].fields[1] starts here
  // Builds the end of the message for a place within the fourth item: `path` is what follows
  // "items[3]", and is empty for the item itself.
  const auto at = [](std::string_view path, std::size_t offset) {
    return " (at blocks[0].items[3]" + std::string(path) + ", byte offset " + std::to_string(offset) + ")";
  };
  const JsonRefusal cases[] = {
      {"a field that is a string", second + R"("x"]}]}]})",
       "1: a field must be an object, not a string" + at(".fields[1]", second.size())},
      {"a field's text that is a number", second + R"({"kind":"reading","text":5}]}]}]})",
       "1: \"text\" must be a string, not a number" + at(".fields[1].text", second.size() + 18)},
      {"a mark that is a number", fourth + R"({"marked":1}]}]})",
       "1: \"marked\" must be true or false, not a number" + at(".marked", fourth.size() + 1)},
      {"a code that is a number", second + R"({"codes":[null,7]}]}]}]})",
       "1: a code must be a string or null, not a number" + at(".fields[1].codes[1]", second.size() + 15)},
      {"an item that is an array", fourth + "[]]}]}",
       "1: an item must be an object, not an array" + at("", fourth.size())},
      {"fields that are an object", fourth + R"({"fields":{}}]}]})",
       "1: \"fields\" must be an array, not an object" + at(".fields", fourth.size() + 1)},
      {"a field's kind that is null", second + R"({"kind":null}]}]}]})",
       "1: \"kind\" must be a string, not null" + at(".fields[1].kind", second.size() + 1)},
      {"a version that is a string", R"({"version":"1"})",
       "1: \"version\" must be a whole number, not a string (at version, byte offset 1)"},
      {"blocks that are an object", R"({"blocks":{}})",
       "1: \"blocks\" must be an array, not an object (at blocks, byte offset 1)"},
      {"a field's kind twice", second + R"({"text":"A","kind":"reading","kind":"reading"}]}]}]})",
       "1: duplicate property \"kind\"" + at(".fields[1].kind", second.size() + 29)},
      {"a key twice after a byte-order mark", bom + R"({"version":1,"version":1})",
       "1: duplicate property \"version\" (at version, byte offset 16)"},
      {"a key twice on a later line", bom + "{\n\"after\":\"\",\n\"after\":\"\"}",
       "3: duplicate property \"after\" (at after, byte offset 17)"},
  };
  expectRefused(cases);
}

// What nlohmann's parser finds wrong, and what passes the bounds of the
// reader, said in the tool's words at the byte where the reading stopped.
TEST(CaptureBuild, JsonThatIsNoJsonIsRefusedWhereTheReadingStopped) {
  const std::string head = R"({"format":"velna-capture","version":1,)";  // 38 bytes
  const std::string longText(100000, 'x');
  // The path of the 64th array in "damage", within 160 bytes.
  std::string deepest;
  // 53 steps of three bytes make 159; one more would make 162 and pass the 160.
  for (int i = 0; i < 53; ++i) deepest += "[0]";
  // "nil" is refused at 49, its second letter, because an "n" may still begin "null". The lone
  // surrogate is refused at 52, the last digit of its escape, where its value is known. The text
  // with the NUL byte is given with its length of 13, since the literal would otherwise end at
  // that byte. The nested arrays begin at 47, so the 64th bracket, the first too deep, is at 110.
  const JsonRefusal cases[] = {
      {"a trailing comma", head + R"("blocks":[],})",
       "1: a property name expected (at blocks, byte offset 50)"},
      {"no colon", head + R"("blocks" [])", "1: ':' expected (at blocks, byte offset 47)"},
      {"the end inside the document", head + "\"blocks\":[", "1: the document ends early (at blocks, byte offset 48)"},
      {"something after the document", head + R"("blocks":[]} {})",
       "1: something follows the document (at byte offset 51)"},
      {"a word that is no literal", head + R"("blocks":[nil]})",
       "1: invalid literal (at blocks, byte offset 49)"},
      {"a raw control character in a string", head + "\"after\":\"a\x1b\"}",
       "1: invalid string: control character U+001B (ESC) must be escaped to \\u001B "
       "(at after, byte offset 48)"},
      {"one in a long string, past its first piece",
       head + "\"after\":\"" + longText + "\x01" + longText + "\"}",
       "1: invalid string: control character U+0001 (SOH) must be escaped to \\u0001 "
       "(at after, byte offset " + std::to_string(head.size() + 9 + longText.size()) + ")"},
      {"bytes that are no UTF-8", head + "\"after\":\"\xC3\x28\"}",
       "1: invalid string: ill-formed UTF-8 byte (at after, byte offset 48)"},
      {"a lone surrogate", head + R"("after":"\udc00"})",
       "1: invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF "
       "(at after, byte offset 52)"},
      {"a NUL byte between values", head + std::string("\"blocks\":[]\0}", 13),
       "1: a NUL byte outside a string (at blocks, byte offset 49)"},
      {"a string straight after a number", head + R"("damage":1"x":2})",
       "1: ',' or ':' expected (at damage, byte offset 48)"},
      {"a number beyond what a double holds", head + R"("damage":{"offset":)" + std::string(100000, '7') + "}}",
       "1: a number out of range (at damage.offset, byte offset 57)"},
      {"a key longer than a token", head + "\"" + std::string(tools::kTokenBytes, 'k') + "\":1}",
       "1: more than 2097152 bytes in one string, number or run of white space (at byte offset 38)"},
      {"values nested too deeply", head + "\"damage\":" + std::string(100, '['),
       "1: values nested too deeply (at \u2026" + deepest + ", byte offset 110)"},
  };
  expectRefused(cases);
}

// What build writes passes the check whole: a missing transfer end is
// added and told once, whatever else the check finds refuses the text at
// the line where it is found, and nothing is written.
TEST(CaptureBuild, WritesOnlyCapturesThatPassTheCheck) {
  const std::string mode = record(": 01 00 00 02 00 FD");
  const std::string field = record(": 01 C0 00 00 41 FE");
  const std::string end = record(": 00 00 00 01 FF");
  const std::string finish = record(": 00 00 00 FF 01");
  const std::string calendar = record(": 01 00 00 02 80 7D");
  const std::string item = mode + "\r\n" + field + "\r\n" + end;
  // Left open after its first block: each case closes the array itself, some after adding a block
  // or a property.
  const std::string json = R"({"format":"velna-capture","version":1,"blocks":[{"kind":"telephone",)"
                           R"("items":[{"fields":[{"kind":"single-byte","text":"A"}]}]})";
  // `added` says whether build has to supply the end of the transfer itself.
  struct Whole {
    std::string_view name;
    std::string text;
    std::string capture;
    bool added;
  };
  // A calendar block ends a transfer just as a finish record does, so nothing is added behind it.
  // An empty text gives a capture of the finish record alone.
  const Whole built[] = {
      {"text without finish", "[telephone]\nsingle: A\nend\n", item + "\r\n" + finish, true},
      {"text with finish", "[telephone]\nsingle: A\nend\nfinish\n", item + "\r\n" + finish, false},
      {"text ending with the calendar", "[telephone]\nsingle: A\nend\n[calendar]\n",
       item + "\r\n" + calendar, false},
      {"empty text", "# nothing\n", finish, true},
      {"JSON without its calendar block", json + "]}", item + "\r\n" + finish, true},
      {"JSON with its calendar block", json + R"(,{"kind":"calendar"}]})", item + "\r\n" + calendar,
       false},
  };
  for (const Whole& c : built) {
    MemoryFileSystem files;
    int told = 0;
    tools::BuildOptions options;
    // Counts the calls, so that an end added silently fails the test as much as one told twice.
    options.added = [&](std::string_view what) {
      ++told;
      EXPECT_NE(what.find("transfer end"), std::string_view::npos) << c.name;
    };
    const tools::BuildResult result = build(files, c.text, options);
    ASSERT_FALSE(result.refusal) << c.name << ": " << result.refusal->reason;
    EXPECT_EQ(files.content("T.VEL"), c.capture) << c.name;
    EXPECT_EQ(told, c.added ? 1 : 0) << c.name;
    // As written, nothing is added.
    MemoryFileSystem asIs;
    ASSERT_FALSE(build(asIs, c.text, asWritten()).refusal) << c.name;
    if (c.added) {
      // For the empty text this holds because the capture is empty; for the others it ends with
      // the item's end record.
      EXPECT_FALSE(asIs.content("T.VEL").ends_with(finish)) << c.name;
    } else {
      EXPECT_EQ(asIs.content("T.VEL"), c.capture) << c.name;
    }
  }

  struct Refused {
    std::string_view name;
    std::string text;
    int line;
    std::string_view reason;
  };
  // The hand-written records of type 07 and of one byte have right checksums (07 + F9 and 01 + 41
  // + BE both give 100 in hexadecimal), so they are refused for the type and the byte count alone.
  // The offsets count in the capture, not in the text: 13 + 2 + 11 + 2 + 11 + 2 = 41 is where the
  // block after the finish record would start, and 13 + 2 = 15 where the record behind the memo's
  // first one does.
  const Refused refused[] = {
      {"a block after finish", "[telephone]\nend\nfinish\n[memo]\n", 4,
       "data after the end of the transfer: a backup reads none of it (at byte 41 of the capture)"},
      {"a block after the calendar", "[calendar]\n\n[memo]\n", 3, "data after the end of the transfer"},
      {"a hand-written record whose checksum fails", "[memo]\nrecord: 01 C0 00 00 41 00\n", 2,
       "checksum of the field record fails (token '00') (at byte 15 of the capture)"},
      {"a hand-written record of no known type", "record: 00 00 00 07 F9\n", 1,
       "unknown record type '07'"},
      {"a double-byte field of one byte", "[memo]\nrecord: 01 00 00 00 41 BE\nfinish\n", 2,
       "double-byte field with the odd byte count 1"},
      {"JSON with bytes after the end", json + R"(],"finish":{},"after":"junk"})", 1,
       "data after the end of the transfer"},
      {"JSON with a byte 1A between records", json + R"(,{"gap":"\u001a"}]})", 1, "byte 1A"},
  };
  for (const Refused& c : refused) {
    MemoryFileSystem files;
    const tools::BuildResult result = build(files, c.text);
    ASSERT_TRUE(result.refusal) << c.name;
    EXPECT_EQ(result.refusal->line, c.line) << c.name;
    // Tells a refusal by the check from one by the reader of the text. The cause is then searched
    // for anywhere behind this prefix, as most cases give just a part of it.
    EXPECT_TRUE(result.refusal->reason.starts_with("the capture would not pass velna-capture check: "))
        << c.name << ": " << result.refusal->reason;
    EXPECT_NE(result.refusal->reason.find(c.reason), std::string::npos)
        << c.name << ": " << result.refusal->reason;
    EXPECT_FALSE(files.written("T.VEL")) << c.name;
    // The same text has to build when the check is left out: it can be read, and what is wrong
    // lies in the capture it gives.
    MemoryFileSystem asIs;
    EXPECT_FALSE(build(asIs, c.text, asWritten()).refusal) << c.name;
  }
}

// A schedule item whose date cannot be read is told, with its line and
// item, and built all the same; a date without its year takes the year of
// the item before, and other blocks are not read for dates.
TEST(CaptureBuild, ScheduleItemsWithoutAReadableDateAreTold) {
  const std::string text =
      "[memo]\nkanji: 会議\nend\n[schedule]\nsingle: 1997年04月08日 10:00\nend\n"
      "single: 4月9日\nkanji: 会議\nend\nkanji: 来週のどこか\nend\nfinish\n";
  const std::string json =
      R"({"format":"velna-capture","version":1,"blocks":[{"kind":"schedule","items":[)"
      R"({"fields":[{"kind":"single-byte","text":"2026-05-01 10:00"}]},)"
      "\n"
      R"({"fields":[{"kind":"double-byte","text":"いつか"}]}]}]})";
  struct Case {
    std::string_view name;
    std::string text;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"text", text,
       {"11: item 3 of [schedule]: no date can be read in '来週のどこか' "
        "(the organizer's own form: 1997年04月08日 10:00)"}},
      {"JSON", json,
       {"2: item 2 of [schedule]: no date can be read in 'いつか' "
        "(the organizer's own form: 1997年04月08日 10:00)"}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    std::vector<std::string> warnings;
    tools::BuildOptions options;
    // Keeps the warnings in the order told; comparing the whole list below catches one too many as
    // well as one that is lacking.
    options.warned = [&](int line, std::string_view what) {
      warnings.push_back(std::to_string(line) + ": " + std::string(what));
    };
    const tools::BuildResult result = build(files, c.text, options);
    ASSERT_FALSE(result.refusal) << c.name << ": " << result.refusal->reason;
    EXPECT_TRUE(files.written("T.VEL")) << c.name;
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

}  // namespace
}  // namespace velna::testing
