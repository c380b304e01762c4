// `diff`: a listing split into blocks and items, and two captures compared.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"
#include "base/text/texts.h"
#include "capture/capture_diff.h"
#include "capture/listing_items.h"
#include "common/record_text.h"
#include "link/link_protocol.h"
#include "support/fakes.h"

namespace velna::tools {
// Items in failure messages: their block and their text, as bytes.
void PrintTo(const ListingItem& item, std::ostream* os) {
  *os << testing::hexDump(item.block) << " / " << testing::hexDump(itemText(item));
}
}  // namespace velna::tools

namespace velna::testing {
namespace {

using tools::ListingItem;

const std::string kHeader = line(texts::kListingHeader);
const std::string kBlock = line(" ");
// These bytes end an item in the listing. In kMark's place before them, a mark line makes the item
// a marked one.
const std::string kItemEnd = line(texts::kItemEndLine);
const std::string kMark = line(texts::kMarkLine);
// The headings and the reading prefix are kept without a line end, since an item's block is the
// bare heading and a reading's text follows its prefix on the same line.
const std::string kTelephone(texts::kTelephoneHeading);
const std::string kMemo(texts::kMemoHeading);
const std::string kReading(texts::kReadingPrefix);

// Feeds the listing in pieces of `chunk` bytes, which must be at least 1 for the loop to move on;
// the last piece is whatever is left. The splitter hands over an item when it is complete, and
// `finish` tells it that no more text will come.
std::vector<ListingItem> split(const std::string& listing, std::size_t chunk) {
  std::vector<ListingItem> items;
  tools::ListingSplitter splitter([&](const ListingItem& item) { items.push_back(item); });
  for (std::size_t at = 0; at < listing.size(); at += chunk) splitter.take(listing.substr(at, chunk));
  splitter.finish();
  return items;
}

struct SplitCase {
  std::string_view name;
  std::string listing;
  // Fields are expected with the blank that closes them in the listing, as in "ABC "; removing it
  // is left to itemText.
  std::vector<ListingItem> items;
};

// Two places are ambiguous in a listing. An empty reading has no line end of its own, so the item
// end or the mark follows its prefix directly and has to be cut off again. A line of one blank
// starts a block only when a heading comes next; otherwise it is a field of the current item.
TEST(ListingSplitter, BlocksAndItemsOfAListing) {
  const SplitCase cases[] = {
      {"header only", kHeader, {}},
      {"two blocks", kHeader + kBlock + line(kTelephone) + line("ABC ") + line(kReading + "abc ") +
                         kMark + kItemEnd + kBlock + line(kMemo) + line("X ") + kItemEnd,
       {{kTelephone, {"ABC ", kReading + "abc "}, true}, {kMemo, {"X "}, false}}},
      {"an empty reading joins the item end", kHeader + kBlock + line(kTelephone) + kReading +
                                                  kItemEnd,
       {{kTelephone, {kReading}, false}}},
      {"an empty reading joins the mark", kHeader + kBlock + line(kTelephone) + kReading + kMark +
                                              kItemEnd,
       {{kTelephone, {kReading}, true}}},
      {"a lone blank not before a heading is a field",
       kHeader + kBlock + line(texts::kUserCharactersHeading) + kBlock + kItemEnd + kBlock + kBlock +
           kItemEnd,
       {{std::string(texts::kUserCharactersHeading), {" "}, false},
        {std::string(texts::kUserCharactersHeading), {" ", " "}, false}}},
      {"the calendar's block start and an unfinished item are no items",
       kHeader + kBlock + line(kTelephone) + line("A ") + kItemEnd + line("B ") + kBlock,
       {{kTelephone, {"A "}, false}}},
      {"items before any block", kHeader + line("A ") + kItemEnd, {{"", {"A "}, false}}},
  };
  for (const SplitCase& c : cases) {
    // Chunks of 1 part CR from LF and cut headings and prefixes at each byte, 3 shifts the cuts
    // against the lines, and the size plus one gives the listing in a single piece. The items must
    // come out the same.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.listing.size() + 1}) {
      EXPECT_EQ(split(c.listing, chunk), c.items) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST(ListingSplitter, ItemText) {
  // The blank that closes a field is dropped and " | " put between fields, while a mark follows
  // the last field after one blank.
  EXPECT_EQ(tools::itemText({kTelephone, {"ABC ", kReading + "abc "}, false}), "ABC | " + kReading + "abc");
  EXPECT_EQ(tools::itemText({kTelephone, {"X "}, true}), "X " + std::string(texts::kMarkLine));
}

class CaptureDiffTest : public ::testing::Test {
 protected:
  // A capture of telephone items, each a single-byte field of one letter;
  // a lower-case letter marks its item.
  static std::string telephone(std::string_view letters, bool finish = true) {
    // The records stand directly behind one another here, without CR LF, which the decoder accepts
    // as well. With `finish` false the transfer end is left out, so the capture is unfinished or
    // can be continued with another block.
    std::string bytes = record(": 01 00 00 02 00 FD");
    for (char letter : letters) bytes += item(letter);
    return finish ? bytes + record(": 00 00 00 FF 01") : bytes;
  }
  static std::string item(char letter) {
    const bool marked = letter >= 'a';
    const char upper = static_cast<char>(marked ? letter - 32 : letter);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // For 'A', 41 hex, the sum is 1 + 192 + 65 = 258, which leaves 2 over 256 and gives the
    // checksum 254, FE: ":01C0000041FE". The second remainder turns 256 into 0 when the sum is
    // already a multiple of 256.
    const int sum = 1 + 0xC0 + upper;
    const int check = (256 - sum % 256) % 256;
    std::string bytes = ":01C00000";
    bytes += kHex[upper >> 4];
    bytes += kHex[upper & 15];
    bytes += kHex[check >> 4];
    bytes += kHex[check & 15];
    return bytes + (marked ? record(": 00 80 00 01 7F") : record(": 00 00 00 01 FF"));
  }
  // An item of one single-byte field holding `n` as three of 62 letters and
  // digits.
  static std::string numberedItem(int n) {
    static constexpr std::string_view kDigits =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Digits in base 62, the lowest first, so numbers below 62 * 62 * 62 = 238,328 give different
    // items. For 63 the codes are those of "110": 31 31 30 hex, with the sum 3 + 192 + 49 + 49 +
    // 48 = 341 and the checksum AB.
    const int codes[] = {kDigits[n % 62], kDigits[n / 62 % 62], kDigits[n / 3844 % 62]};
    int sum = 3 + 0xC0;
    std::string bytes = ":03C00000";
    for (const int code : codes) {
      bytes += tools::hexToken(code);
      sum += code;
    }
    return bytes + tools::hexToken(-sum) + record(": 00 00 00 01 FF");
  }
  static std::string numbered(int from, int to) {
    std::string bytes = record(": 01 00 00 02 00 FD");
    // `to` itself is left out, so numbered(0, n) and numbered(n, m) have no item in common.
    for (int n = from; n < to; ++n) bytes += numberedItem(n);
    return bytes + record(": 00 00 00 FF 01");
  }
  // Both captures go into the fixture's file system under fixed names, which also appear in the
  // failure messages the tests expect.
  tools::CaptureDiff diff(const std::string& oldBytes, const std::string& newBytes) {
    files.put("OLD.VEL", oldBytes);
    files.put("NEW.VEL", newBytes);
    return tools::diffCaptures(files, "OLD.VEL", "NEW.VEL", stops);
  }
  static ListingItem telephoneItem(char letter, bool marked = false) {
    return {kTelephone, {std::string(1, letter) + " "}, marked};
  }

  MemoryFileSystem files;
  StopRequests stops;
};

TEST_F(CaptureDiffTest, EqualCapturesHaveNoDifference) {
  // Both hold A twice and B and C once. Neither the order of the items nor the line end before the
  // first record is a difference.
  const tools::CaptureDiff result = diff(telephone("ABCA"), "\r\n" + telephone("CAAB"));
  EXPECT_FALSE(result.failure);
  EXPECT_TRUE(result.blocks.empty());
}

TEST_F(CaptureDiffTest, GainedAndLostItemsPerBlockCountingRepeats) {
  const std::string memo = record(": 01 00 00 02 10 ED") + item('M');
  const tools::CaptureDiff result =
      diff(telephone("ABBC"), telephone("ABCd", false) + memo + record(": 00 00 00 FF 01"));
  ASSERT_FALSE(result.failure);
  ASSERT_EQ(result.blocks.size(), 2u);
  EXPECT_EQ(result.blocks[0].block, kTelephone);
  // The expected lists hold the items themselves, so a wrong mark or a wrong block fails as well
  // as a wrong text.
  EXPECT_EQ(result.blocks[0].lost, std::vector<ListingItem>{telephoneItem('B')});
  EXPECT_EQ(result.blocks[0].gained, std::vector<ListingItem>{telephoneItem('D', true)});
  EXPECT_EQ(result.blocks[1].block, kMemo);
  EXPECT_TRUE(result.blocks[1].lost.empty());
  EXPECT_EQ(result.blocks[1].gained, (std::vector<ListingItem>{{kMemo, {"M "}, false}}));
}

TEST_F(CaptureDiffTest, AnUnfinishedCaptureIsComparedAsFarAsItGoesAndSaysSo) {
  const tools::CaptureDiff result = diff(telephone("AB"), telephone("A", false));
  ASSERT_FALSE(result.failure);
  // The early end is reported beside the differences instead of as a failure, so a caller can tell
  // that the missing B may only be cut off.
  EXPECT_EQ(result.newEnd.kind, tools::DecodeEnd::Kind::EndOfCapture);
  ASSERT_EQ(result.blocks.size(), 1u);
  EXPECT_EQ(result.blocks[0].lost, std::vector<ListingItem>{telephoneItem('B')});
}

TEST_F(CaptureDiffTest, AMissingCaptureIsAFailure) {
  files.put("OLD.VEL", telephone("A"));
  const tools::CaptureDiff result = tools::diffCaptures(files, "OLD.VEL", "GONE.VEL", stops);
  ASSERT_TRUE(result.failure);
  // The message starts with what was being done and to which file; the system's reason after it is
  // left open.
  EXPECT_EQ(result.failure->rfind("opening GONE.VEL: ", 0), 0u) << *result.failure;
}

// Signed pairs put control bytes into the listing's items: "-F" "-4" is 69
// 1B (i and ESC), "-F" "00" 69 1F, "-E" "01" 69 7F; "00" and a code is that
// single-byte character.
TEST_F(CaptureDiffTest, OnAUtf8TerminalTheReportShowsControlsEscapedAndAFileKeepsThem) {
  struct Case {
    std::string_view name;
    std::string tokens;  // of the item's double-byte field
    std::string shown;   // the item on a terminal
    std::string kept;    // the item in a file
  };
  const Case cases[] = {
      {"ESC c (a terminal reset)", "-F-4 0063", R"(i\x1Bc)", "i\x1B" "c"},
      {"an OSC title ended by ESC \\", "-F-4 005D 0030 003B 0078 -F-4 005C",
       R"(i\x1B]0;xi\x1B\)", "i\x1B]0;xi\x1B\\"},
      {"unit separator and delete", "-F00 -E01", R"(i\x1Fi\x7F)", "i\x1Fi\x7F"},
  };
  const TextCodec utf8 = TextCodec::utf8();
  for (const Case& c : cases) {
    // An item that holds control bytes, set against a telephone block without items, so that it is
    // the one difference and its whole report can be compared.
    const std::string hostile = record(": 01 00 00 02 00 FD") + doubleByteField(c.tokens) +
                                record(": 00 00 00 01 FF") + record(": 00 00 00 FF 01");
    // Gained from the one, lost from the other.
    for (const bool gained : {true, false}) {
      const tools::CaptureDiff result =
          gained ? diff(telephone(""), hostile) : diff(hostile, telephone(""));
      ASSERT_FALSE(result.failure) << c.name;
      ASSERT_EQ(result.blocks.size(), 1u) << c.name;
      const tools::BlockDifference& block = result.blocks[0];
      // The first line of a report gives the counts after the block's heading, and the item
      // follows behind "+ " or "- ".
      const std::string counts = gained ? ": 0 lost, 1 gained\n+ " : ": 1 lost, 0 gained\n- ";

      const std::string file = tools::differenceText(block, utf8, tools::DiffOutput::File);
      EXPECT_EQ(file, utf8.toOutside(kTelephone) + counts + c.kept + "\n") << c.name;

      const std::string terminal = tools::differenceText(block, utf8, tools::DiffOutput::Terminal);
      EXPECT_EQ(terminal, utf8.toOutside(kTelephone) + counts + c.shown + "\n") << c.name;
      // Undoing the escapes has to give the text for a file again, so the terminal form differs in
      // nothing else.
      EXPECT_EQ(unescaped(terminal), file) << c.name;
    }
  }
}

TEST_F(CaptureDiffTest, ManyDifferencesAreCountedBeyondThoseKept) {
  const int many = static_cast<int>(tools::kMostKeptDifferences) + 10;
  // The two ranges do not meet: the old capture has `many` items, the new one many + 5, and all
  // are differences. Beyond the kept ones that leaves 10 lost and 15 gained, which are counted
  // without being stored.
  const tools::CaptureDiff result = diff(numbered(0, many), numbered(many, 2 * many + 5));
  ASSERT_FALSE(result.failure);
  ASSERT_EQ(result.blocks.size(), 1u);
  const tools::BlockDifference& block = result.blocks[0];
  EXPECT_EQ(block.lost.size(), tools::kMostKeptDifferences);
  EXPECT_EQ(block.moreLost, 10);
  EXPECT_EQ(block.gained.size(), tools::kMostKeptDifferences);
  EXPECT_EQ(block.moreGained, 15);
  const std::string text = tools::differenceText(block, TextCodec::shiftJis(), tools::DiffOutput::File);
  // The heading's totals include the items that were not kept, so they must be `many` and many + 5
  // rather than the sizes of the lists.
  EXPECT_EQ(text.substr(0, text.find('\n')), kTelephone + ": " + std::to_string(many) + " lost, " +
                                                std::to_string(many + 5) + " gained");
  EXPECT_NE(text.find("- ... and 10 more\n"), std::string::npos);
  EXPECT_NE(text.find("+ ... and 15 more\n"), std::string::npos);
}

TEST_F(CaptureDiffTest, MoreDistinctItemsThanAnOrganizerHoldsAreRefused) {
  // One item above the limit, each different, in the old capture alone. The three items of the new
  // one could be compared, yet no blocks are given: a comparison with part of a capture would show
  // false losses.
  const int many = static_cast<int>(tools::kMostDistinctItems) + 1;
  const tools::CaptureDiff result = diff(numbered(0, many), numbered(0, 3));
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(*result.failure, "reading OLD.VEL: more than " +
                                 std::to_string(tools::kMostDistinctItems) +
                                 " different items, more than an organizer holds");
  EXPECT_TRUE(result.blocks.empty());
}

}  // namespace
}  // namespace velna::testing
