// `diff`: a listing split into blocks and items, and two captures compared.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/texts.h"
#include "capture/capture_diff.h"
#include "capture/listing_items.h"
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
const std::string kItemEnd = line(texts::kItemEndLine);
const std::string kMark = line(texts::kMarkLine);
const std::string kTelephone(texts::kTelephoneHeading);
const std::string kMemo(texts::kMemoHeading);
const std::string kReading(texts::kReadingPrefix);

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
  std::vector<ListingItem> items;
};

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
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.listing.size() + 1}) {
      EXPECT_EQ(split(c.listing, chunk), c.items) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST(ListingSplitter, ItemText) {
  EXPECT_EQ(tools::itemText({kTelephone, {"ABC ", kReading + "abc "}, false}), "ABC | " + kReading + "abc");
  EXPECT_EQ(tools::itemText({kTelephone, {"X "}, true}), "X " + std::string(texts::kMarkLine));
}

class CaptureDiffTest : public ::testing::Test {
 protected:
  // A capture of telephone items, each a single-byte field of one letter;
  // a lower-case letter marks its item.
  static std::string telephone(std::string_view letters, bool finish = true) {
    std::string bytes = record(": 01 00 00 02 00 FD");
    for (char letter : letters) bytes += item(letter);
    return finish ? bytes + record(": 00 00 00 FF 01") : bytes;
  }
  static std::string item(char letter) {
    const bool marked = letter >= 'a';
    const char upper = static_cast<char>(marked ? letter - 32 : letter);
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int sum = 1 + 0xC0 + upper;
    const int check = (256 - sum % 256) % 256;
    std::string bytes = ":01C00000";
    bytes += kHex[upper >> 4];
    bytes += kHex[upper & 15];
    bytes += kHex[check >> 4];
    bytes += kHex[check & 15];
    return bytes + (marked ? record(": 00 80 00 01 7F") : record(": 00 00 00 01 FF"));
  }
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
  EXPECT_EQ(result.blocks[0].lost, std::vector<ListingItem>{telephoneItem('B')});
  EXPECT_EQ(result.blocks[0].gained, std::vector<ListingItem>{telephoneItem('D', true)});
  EXPECT_EQ(result.blocks[1].block, kMemo);
  EXPECT_TRUE(result.blocks[1].lost.empty());
  EXPECT_EQ(result.blocks[1].gained, (std::vector<ListingItem>{{kMemo, {"M "}, false}}));
}

TEST_F(CaptureDiffTest, AnUnfinishedCaptureIsComparedAsFarAsItGoesAndSaysSo) {
  const tools::CaptureDiff result = diff(telephone("AB"), telephone("A", false));
  ASSERT_FALSE(result.failure);
  EXPECT_EQ(result.newEnd.kind, tools::DecodeEnd::Kind::EndOfCapture);
  ASSERT_EQ(result.blocks.size(), 1u);
  EXPECT_EQ(result.blocks[0].lost, std::vector<ListingItem>{telephoneItem('B')});
}

TEST_F(CaptureDiffTest, AMissingCaptureIsAFailure) {
  files.put("OLD.VEL", telephone("A"));
  const tools::CaptureDiff result = tools::diffCaptures(files, "OLD.VEL", "GONE.VEL", stops);
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->rfind("opening GONE.VEL: ", 0), 0u) << *result.failure;
}

}  // namespace
}  // namespace velna::testing
