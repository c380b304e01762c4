#include "common/record_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "backup/char_converter.h"
#include "base/text/codeset_converter.h"
#include "base/text/shown_text.h"
#include "support/fakes.h"

namespace velna::tools {
namespace {

// Binary mode keeps CR LF as stored, which a byte-for-byte comparison needs. A file that cannot be
// opened comes back as an empty string, so callers check for that.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// With an error set, `stream` still holds whatever was written before the refused line.
struct Result {
  std::string stream;
  std::optional<EncodeError> error;
};

// Splits at LF only, so a CR before it reaches addLine as part of the line. A final LF does not
// produce an extra empty line.
Result encode(std::string_view text) {
  RecordTextEncoder encoder;
  Result result;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a line feed `end` is npos, and npos + 1 wraps to 0: nothing would be removed and the
    // loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    result.error = encoder.addLine(line, result.stream);
    if (result.error) return result;
  }
  result.error = encoder.finish(result.stream);
  return result;
}

std::string encoded(std::string_view text) {
  const Result result = encode(text);
  // The streamed message is evaluated only when the expectation fails, so `error` is dereferenced
  // only when it holds a value.
  EXPECT_FALSE(result.error) << text << " -> line " << result.error->line << ": "
                             << result.error->reason;
  return result.stream;
}

TEST(RecordTextEncoder, SampleTextGivesTheSampleCapture) {
  const std::string examples = VELNA_EXAMPLES_DIR "/";
  const std::string text = readFile(examples + "sample.txt");
  const std::string capture = readFile(examples + "sample.VEL");
  ASSERT_FALSE(text.empty());
  ASSERT_FALSE(capture.empty());
  EXPECT_EQ(encoded(text), capture);
}

// A record is a colon and hex digits: byte count, two bytes that tell the field (0000 kanji, 8000
// reading, C000 single), type, data, and a checksum that brings the sum of all bytes to a multiple
// of 256. For [telephone], 01 + 00 + 00 + 02 + 00 + FD = 100 hex. A `record:` line is copied token
// by token instead, keeping its lower case and its last byte even where the sum does not come out.
TEST(RecordTextEncoder, EveryStatementGivesItsRecord) {
  struct Case {
    std::string_view line;
    std::string_view record;
  };
  const std::vector<Case> cases = {
      {"[telephone]", ":0100000200FD"},
      {"[memo]", ":0100000210ED"},
      {"[dictionary]", ":0100000220DD"},
      {"[usercharacters]", ":0100000230CD"},
      {"[schedule]", ":0100000240BD"},
      {"[cards]", ":0100000250AD"},
      {"[calendar]", ":01000002807D"},
      {"kanji: 電手", ":04000000 45453C6A CC"},
      {"reading: ﾃﾞﾝﾃ", ":04800000 C3DEDDC3 3B"},
      {"single: ABC", ":03C00000414243" "77"},
      {"reading: abc", ":03800000616263" "57"},
      {"end", ":00000001FF"},
      {"end marked", ":008000017F"},
      {"finish", ":000000FF01"},
      {"record: 03 C0 00 00 41 42 43 00", ":03C0000041424300"},
      {"record: 00 00 00 ff 01", ":000000ff01"},
      {"single:", ":00C0000040"},
      {"kanji: A亜", ":040000000041302" "16A"},
      {"kanji: ℡", ":02000000 00E3 1B"},
      {"single: 〒℡→円年月日々", ":08C00000 E5E3E6F1F2F3F4E0 E0"},
      {"reading: ｡ﾟ", ":02800000A1DF" "FE"},
      {"  single:  spaced out  ", ":0AC00000 73706163656420 6F7574 4E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoded(c.line), testing::record(c.record)) << c.line;
  }
}

TEST(RecordText, TheRecordBuildWritesIsJudgedBuiltAndNoOtherIs) {
  struct Built {
    int attribute;
    int type;
    std::vector<int> data;
  };
  // Values outside a byte (a token "-1" reads as -1) as build writes them.
  for (const Built& b : std::vector<Built>{{0x00, 0x01, {}},
                                           {0x80, 0x01, {}},
                                           {0xC0, 0x00, {0x41, 0x42, 0x43}},
                                           {0x00, 0x00, {-1, 0x141, 0x00}},
                                           {0x00, 0x00, std::vector<int>(255, 0xFF)}}) {
    const std::string built = buildRecord(b.attribute, b.type, b.data);
    EXPECT_TRUE(isBuiltRecord(built, b.attribute, b.type, b.data)) << built;
  }
  const std::vector<int> data = {0x45, 0x45, 0x3C, 0x6A};
  ASSERT_EQ(buildRecord(0x00, 0x00, data), testing::record(":04000000 45453C6A CC"));
  struct Case {
    std::string_view what;
    std::string record;
  };
  const std::vector<Case> others = {
      {"another checksum", testing::record(":04000000 45453C6A CD")},
      {"lower-case digits", testing::record(":04000000 45453c6a CC")},
      {"another count", testing::record(":05000000 45453C6A CB")},
      {"another attribute", testing::record(":04800000 45453C6A 4C")},
      {"another second byte", testing::record(":04000100 45453C6A CB")},
      {"another type", testing::record(":04000080 45453C6A 4C")},
      {"another data byte", testing::record(":04000000 45453C6B CB")},
      {"a token more", testing::record(":04000000 45453C6A CC 00")},
      {"a character less", testing::record(":04000000 45453C6A C")},
      {"no colon", testing::record(";04000000 45453C6A CC")},
      {"nothing", ""},
  };
  for (const Case& c : others) {
    EXPECT_FALSE(isBuiltRecord(c.record, 0x00, 0x00, data)) << c.what;
  }
}

// CR LF stands between records and not after the last one. Comments and blank lines add neither a
// record nor a separator.
TEST(RecordTextEncoder, RecordsAreSeparatedByCrLf) {
  EXPECT_EQ(encoded("# a comment\n\n[telephone]\r\nsingle: 1\n\nend\nfinish\n"),
            ":0100000200FD\r\n:01C0000031" "0E\r\n:00000001FF\r\n:000000FF01");
}

TEST(RecordTextEncoder, EmptyTextGivesNothing) {
  EXPECT_EQ(encoded("# nothing\n\n"), "");
}

TEST(RecordTextEncoder, LongestFieldsFitAndLongerOnesAreRefused) {
  const std::string single(255, 'A');
  EXPECT_EQ(encoded("single: " + single).substr(0, 9), ":FFC00000");
  std::string kanji;
  for (int i = 0; i < 127; ++i) kanji += "亜";
  EXPECT_EQ(encoded("kanji: " + kanji).substr(0, 9), ":FE000000");

  const Result tooLong = encode("[memo]\nsingle: " + single + "A\n");
  ASSERT_TRUE(tooLong.error);
  EXPECT_EQ(tooLong.error->line, 2);
  EXPECT_EQ(tooLong.error->reason, "item 1 of [memo]: the field needs 256 bytes, at most 255 fit in a record");
}

TEST(RecordTextEncoder, RefusalsNameTheirLine) {
  struct Case {
    std::string_view text;
    int line;
    std::string_view reason;
  };
  const std::vector<Case> cases = {
      {"[memo]\nsingle: a^b", 2, "item 1 of [memo]: character '^' (U+005E) has no organizer code in a single-byte field"},
      {"single: _", 1, "item 1: character '_' (U+005F) has no organizer code in a single-byte field"},
      {"single: `", 1, "item 1: character '`' (U+0060) has no organizer code in a single-byte field"},
      {"\n\nsingle: {|}", 3, "item 1: character '{' (U+007B) has no organizer code in a single-byte field"},
      {"reading: 漢", 1, "item 1: character '漢' (U+6F22) has no organizer code in a reading field"},
      {"kanji: é", 1, "item 1: character 'é' (U+00E9) has no organizer code in a double-byte field"},
      // 髙 goes to the CP932 extension pair the listing shows it for; € has none.
      {"kanji: €", 1, "item 1: character '€' (U+20AC) has no organizer code in a double-byte field"},
      {"kanji: a|b", 1, "item 1: character '|' (U+007C) has no organizer code in a double-byte field"},
      {"single: a\tb", 1, "item 1: character U+0009 has no organizer code in a single-byte field"},
      {"single: \xff", 1, "item 1: the text is not valid UTF-8"},
      {"[phonebook]", 1, "unknown block [phonebook]"},
      {"[memo", 1, "a block line ends with ']'"},
      {"ending", 1, "unknown statement 'ending'"},
      {"kana: ｱ", 1, "unknown statement 'kana: ｱ'"},
      {"record: 0 1", 1, "record token '0' is not two characters"},
      {"record:", 1, "the record has no tokens"},
      {"single: a\xc2\x85", 1, "item 1: character U+0085 has no organizer code in a single-byte field"},
      {"[telephone]\nend\n[memo]\nend\nend\nreading: ヰ", 6,
       "item 3 of [memo]: character 'ヰ' (U+30F0) has no organizer code in a reading field"},
      {"\x1b]0;owned\x07\x1b[2J", 1, "unknown statement '\\x1B]0;owned\\x07\\x1B[2J'"},
      {"[\x1b[2J]", 1, "unknown block [\\x1B[2J]"},
      {"record: \x1b[", 1, "record token '\\x1B[' is not two characters"},
      {"\xff\xfe garbage \x9b", 1, "unknown statement '\\xFF\\xFE garbage \\x9B'"},
      {"0123456789012345678901234567890123456789 and more", 1,
       "unknown statement '0123456789012345678901234567890123456789…'"},
  };
  for (const Case& c : cases) {
    const Result result = encode(c.text);
    ASSERT_TRUE(result.error) << c.text;
    EXPECT_EQ(result.error->line, c.line) << c.text;
    EXPECT_EQ(result.error->reason, c.reason) << c.text;
  }
}

// The way back is the way out run backwards: every pair whose listing form
// is a character that no other pair gives comes back as itself.
TEST(RecordTextCodes, EveryPairTheListingShowsAsItsOwnCharacterComesBack) {
  CodesetConverter fromCp932("UTF-8", "CP932");
  // Groups the pairs by the character they are shown as, since only a character with a single pair
  // has a fixed answer on the way back.
  std::map<std::string, std::vector<std::array<int, 2>>> pairsOf;
  for (int high = 0x00; high <= 0xFF; ++high) {
    for (int low = 0x00; low <= 0xFF; ++low) {
      const std::string highToken = hexToken(high);
      const std::string lowToken = hexToken(low);
      // Each pair goes through the listing's own conversion and then from CP932 to UTF-8, so the
      // expected values come from that path and not from a second table.
      const ShiftJisChar bytes = CharConverter::convertPair(Token(highToken), Token(lowToken));
      const std::optional<std::string> shown = fromCp932.convertAll(bytes.bytes());
      // The blank, which many codes give, goes back as the blank's code; a
      // code shown as more than one character is no character to go back.
      if (!shown || *shown == "\xEF\xBF\xBD" || *shown == " " || utf8Length(*shown) != shown->size()) {
        continue;
      }
      pairsOf[*shown].push_back({high, low});
    }
  }
  // JIS X 0208 alone names 6879 characters.
  ASSERT_GT(pairsOf.size(), 6879u);
  // Counts characters with exactly one pair, so that the final check proves the strict comparison
  // ran at least once.
  std::size_t unique = 0;
  for (const auto& [shown, pairs] : pairsOf) {
    const std::optional<std::array<int, 2>> back = doubleByteCodeOf(shown);
    ASSERT_TRUE(back.has_value()) << shown;
    // One pair: that pair. Several (CP932 names some characters twice, and
    // pairs beyond the JIS rows fold onto others): one of them.
    if (pairs.size() == 1) {
      ++unique;
      EXPECT_EQ(*back, pairs.front()) << shown;
    } else {
      EXPECT_NE(std::find(pairs.begin(), pairs.end(), *back), pairs.end()) << shown;
    }
  }
  EXPECT_GT(unique, 0u);
}

// CP932 and the JIS mapping give some codes different Unicode characters: 21 41 is U+FF5E in one
// and U+301C in the other. Text may carry either form, and both must lead to the same pair.
TEST(RecordTextCodes, TheWindowsAndTheJisFormsOfACharacterBothGoBack) {
  struct Case {
    const char* windows;
    const char* jis;
    std::array<int, 2> pair;
  };
  const Case cases[] = {
      {"\uFF5E", "\u301C", {0x21, 0x41}},  // ～ 〜
      {"\uFF0D", "\u2212", {0x21, 0x5D}},  // － −
      {"\u2225", "\u2016", {0x21, 0x42}},  // ∥ ‖
      {"\uFFE2", "\u00AC", {0x22, 0x4C}},  // ￢ ¬
      {"\uFFE0", "\u00A2", {0x21, 0x71}},  // ￠ ¢
  };
  for (const Case& c : cases) {
    // An empty optional compares unequal to a pair, so a character without a code fails here
    // without a separate check.
    EXPECT_EQ(doubleByteCodeOf(c.windows), c.pair) << c.windows;
    EXPECT_EQ(doubleByteCodeOf(c.jis), c.pair) << c.jis;
  }
}

}  // namespace
}  // namespace velna::tools
