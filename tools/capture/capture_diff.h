// Two captures compared item by item: which items each block gained or lost
// from the old capture to the new one. Items are compared by their decoded
// fields and their mark, as the listing shows them; an item that occurs
// twice counts twice.
//
// Each capture is decoded as `list` decodes it, into items instead of a
// file. Memory holds a 16-byte digest per distinct item and the items that
// differ, never a whole capture.
#pragma once

#include <string>
#include <vector>

#include "shell/file_system.h"
#include "shell/stop_requests.h"
#include "capture/capture_decoder.h"
#include "capture/listing_items.h"

namespace velna::tools {

struct BlockDifference {
  std::string block;  // the block's heading, Shift-JIS; empty before any
  std::vector<ListingItem> lost;    // in the old capture's order
  std::vector<ListingItem> gained;  // in the new capture's order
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

}  // namespace velna::tools
