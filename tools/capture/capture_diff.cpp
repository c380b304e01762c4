/*
 * Compares two captures by counting item digests instead of holding the items. The old capture
 * raises a count per digest, the new one lowers it, and a last decoding of the old one turns the
 * counts left over into lost items, so the order of the passes is essential. Each pass decodes its
 * capture afresh into a callback, and the callbacks share the counts and the list of blocks. The
 * text functions print a block's kept items and the number of those beyond the limit.
 */
#include "capture/capture_diff.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "base/text/texts.h"
#include "capture/output_files.h"

namespace velna::tools {

namespace {

using Digest = std::pair<std::uint64_t, std::uint64_t>;

// Two independent FNV-1a sums over the item's parts, each part closed by its
// length, so that different items practically never meet.
Digest digestOf(const ListingItem& item) {
  std::uint64_t first = 14695981039346656037ULL;
  std::uint64_t second = 0x84222325CBF29CE4ULL;
  auto mix = [&](std::string_view bytes) {
    for (unsigned char c : bytes) {
      first = (first ^ c) * 1099511628211ULL;
      second = (second ^ c) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
    }
  };
  auto add = [&](std::string_view part) {
    // With the closing length the fields "ab", "c" are mixed as ab2, LF, c1, LF and "a", "bc" as
    // a1, LF, bc2, LF; without it both would be abc.
    mix(part);
    mix(std::to_string(part.size()) + '\n');
  };
  add(item.block);
  for (const std::string& field : item.fields) add(field);
  add(item.marked ? "m" : "u");
  return {first, second};
}

// Decodes one capture, handing every item to `sink`; false with `failure`
// set when it cannot be opened or decoded to an end.
bool decodeItems(FileSystem& files, const std::string& path, const ItemSink& sink,
                 const StopRequests& stops, DecodeEnd& end, std::optional<std::string>& failure) {
  Opened<InputFile> opened = files.openForReading(path);
  if (opened.failure) {
    failure = describeFailure("opening", path, *opened.failure);
    return false;
  }
  ItemFileSystem items(sink);
  end = decodeCapture(*opened.file, path, items, path, stops);
  // A capture that simply ends, even inside a record, passes as decoded and is compared by the
  // items it gave up to there.
  if (end.kind == DecodeEnd::Kind::Failure) {
    failure = reportLocation(end.report);
    return false;
  }
  return true;
}

// The reference holds only until the next new block, since push_back may move the elements;
// callers look the block up again for each item.
BlockDifference& blockNamed(std::vector<BlockDifference>& blocks, const std::string& name) {
  auto found = std::find_if(blocks.begin(), blocks.end(),
                            [&](const BlockDifference& b) { return b.block == name; });
  if (found != blocks.end()) return *found;
  blocks.push_back(BlockDifference{name, {}, {}});
  return blocks.back();
}

}  // namespace

// Three passes, none holding a capture: the old items' digests counted; the
// new items matched against them, the unmatched ones kept as gained; the old
// items whose digests are left over kept as lost.
CaptureDiff diffCaptures(FileSystem& files, const std::string& oldPath,
                         const std::string& newPath, const StopRequests& stops) {
  CaptureDiff diff;
  std::map<Digest, long> unmatchedOld;
  std::vector<BlockDifference> blocks;  // in the order of first appearance
  // Uses up one old occurrence. With an item three times in the old capture and twice in the new,
  // the second pass leaves 1, so the third pass reports the first old occurrence as lost and finds
  // 0 for the other two.
  auto takeMatch = [&](const ListingItem& item) {
    auto found = unmatchedOld.find(digestOf(item));
    if (found == unmatchedOld.end() || found->second == 0) return false;
    --found->second;
    return true;
  };

  const auto keep = [](std::vector<ListingItem>& kept, long& more, const ListingItem& item) {
    if (kept.size() < kMostKeptDifferences) {
      kept.push_back(item);
    } else {
      ++more;
    }
  };
  bool tooMany = false;
  const bool decoded =
      decodeItems(files, oldPath, [&](const ListingItem& item) {
        (void)blockNamed(blocks, item.block);
        // A digest already known is still counted at the limit, as it adds no entry. Only a new
        // one sets the flag, which is tested after the pass.
        if (unmatchedOld.size() >= kMostDistinctItems && !unmatchedOld.contains(digestOf(item))) {
          tooMany = true;
          return;
        }
        ++unmatchedOld[digestOf(item)];
      }, stops, diff.oldEnd, diff.failure) &&
      !tooMany &&
      decodeItems(files, newPath, [&](const ListingItem& item) {
        BlockDifference& block = blockNamed(blocks, item.block);
        if (!takeMatch(item)) keep(block.gained, block.moreGained, item);
      }, stops, diff.newEnd, diff.failure) &&
      decodeItems(files, oldPath, [&](const ListingItem& item) {
        BlockDifference& block = blockNamed(blocks, item.block);
        if (takeMatch(item)) keep(block.lost, block.moreLost, item);
      }, stops, diff.oldEnd, diff.failure);
  if (tooMany) {
    diff.failure = "reading " + oldPath + ": more than " + std::to_string(kMostDistinctItems) +
                   " different items, more than an organizer holds";
  }
  if (!decoded || tooMany) return diff;

  for (BlockDifference& block : blocks) {
    // The counts beyond the limit need no test: they grow only once the matching vector is full.
    if (!block.lost.empty() || !block.gained.empty()) diff.blocks.push_back(std::move(block));
  }
  return diff;
}

std::string itemText(const ListingItem& item) {
  std::string text;
  for (const std::string& field : item.fields) {
    if (!text.empty()) text += " | ";
    std::string_view shown = field;
    // A single blank goes, so other trailing blanks stay. In Shift-JIS the byte 20 is never the
    // second half of a character, so none is cut.
    if (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    text += shown;
  }
  if (item.marked) {
    if (!text.empty()) text += ' ';
    text += texts::kMarkLine;
  }
  return text;
}

std::string differenceText(const BlockDifference& block, const TextCodec& codec,
                           DiffOutput output) {
  const bool escape = output == DiffOutput::Terminal && codec.utf8Outside();
  auto shown = [&](std::string_view shiftJis) {
    // Converted first, since the escaping is meant for UTF-8 text; the line ends are added around
    // the result and stay unescaped.
    std::string text = codec.toOutside(shiftJis);
    return escape ? escapedControls(text) : text;
  };
  std::string text = block.block.empty() ? std::string("(no block)") : shown(block.block);
  const long lost = static_cast<long>(block.lost.size()) + block.moreLost;
  const long gained = static_cast<long>(block.gained.size()) + block.moreGained;
  text += ": " + std::to_string(lost) + " lost, " + std::to_string(gained) + " gained\n";
  for (const ListingItem& item : block.lost) text += "- " + shown(itemText(item)) + "\n";
  if (block.moreLost > 0) text += "- ... and " + std::to_string(block.moreLost) + " more\n";
  for (const ListingItem& item : block.gained) text += "+ " + shown(itemText(item)) + "\n";
  if (block.moreGained > 0) text += "+ ... and " + std::to_string(block.moreGained) + " more\n";
  return text;
}

}  // namespace velna::tools
