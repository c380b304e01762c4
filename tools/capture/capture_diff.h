// Two captures compared item by item: which items each block gained or lost
// from the old capture to the new one. Items are compared by their decoded
// fields and their mark, as the listing shows them; an item that occurs
// twice counts twice.
//
// Each capture is decoded as `list` decodes it, into items instead of a
// file. Memory holds a 16-byte digest per distinct item (at most
// kMostDistinctItems) and the first kMostKeptDifferences items that differ
// in each block and direction, never a whole capture.
#pragma once

#include <string>
#include <vector>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/text_codec.h"
#include "capture/capture_decoder.h"
#include "capture/listing_items.h"

namespace velna::tools {

// The most differing items a block keeps for each direction; the rest are
// counted only.
inline constexpr std::size_t kMostKeptDifferences = 4096;
// The most distinct items of an old capture that diff tracks; an organizer
// holds far fewer, and a capture with more is refused.
inline constexpr std::size_t kMostDistinctItems = 65536;

struct BlockDifference {
  std::string block;  // the block's heading, Shift-JIS; empty before any
  std::vector<ListingItem> lost;    // in the old capture's order
  std::vector<ListingItem> gained;  // in the new capture's order
  long moreLost = 0;    // beyond kMostKeptDifferences, counted only
  long moreGained = 0;
};

struct CaptureDiff {
  // Set when a capture could not be opened or decoded: "DOING NAME:
  // reason"; empty when a break or a termination stopped the decoding.
  std::optional<std::string> failure;
  DecodeEnd oldEnd;
  DecodeEnd newEnd;
  // Blocks with a difference, in the order they first appear (old first).
  std::vector<BlockDifference> blocks;
};

[[nodiscard]] CaptureDiff diffCaptures(FileSystem& files, const std::string& oldPath,
                                       const std::string& newPath, const StopRequests& stops);

// An item on one line: its fields without their closing blank, joined by
// " | ", then " [ﾏｰｸ付ﾃﾞｰﾀ]" when marked. Shift-JIS.
[[nodiscard]] std::string itemText(const ListingItem& item);

// Where diff's report goes: a file or a pipe gets the texts exactly as
// `codec` converts them; a terminal, when `codec` is UTF-8, gets them
// through escapedControls (output_files.h), so that no control character of
// a capture reaches it (a terminal of another codec gets what a file gets).
enum class DiffOutput { File, Terminal };

// diff's lines for one block, each ended by LF: "BLOCK: N lost, M gained"
// ("(no block)" for items before any block), then "- ITEM" for every lost
// item and "+ ITEM" for every gained one (itemText), in `codec`'s encoding.
[[nodiscard]] std::string differenceText(const BlockDifference& block, const TextCodec& codec,
                                         DiffOutput output);

}  // namespace velna::tools
