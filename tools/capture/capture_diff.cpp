#include "capture/capture_diff.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "app/texts.h"

namespace velna::tools {

namespace {

using Digest = std::pair<std::uint64_t, std::uint64_t>;

// Two independent FNV-1a sums over the item's parts, each part closed by its
// length, so that different items practically never meet.
Digest digestOf(const ListingItem& item) {
  std::uint64_t first = 14695981039346656037ULL;
  std::uint64_t second = 0x84222325CBF29CE4ULL;
  auto add = [&](std::string_view part) {
    for (unsigned char c : part) {
      first = (first ^ c) * 1099511628211ULL;
      second = (second ^ c) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
    }
    const std::string length = std::to_string(part.size()) + '\n';
    for (unsigned char c : length) {
      first = (first ^ c) * 1099511628211ULL;
      second = (second ^ c) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
    }
  };
  add(item.block);
  for (const std::string& field : item.fields) add(field);
  add(item.marked ? "m" : "u");
  return {first, second};
}

class Comparison {
 public:
  Comparison(FileSystem& files, const StopRequests& stops) : files_(files), stops_(stops) {}

  // Decodes one capture, handing every item to `sink`.
  [[nodiscard]] bool decode(const std::string& path, const ItemSink& sink, DecodeEnd& end,
                            std::optional<std::string>& failure) {
    Opened<InputFile> opened = files_.openForReading(path);
    if (opened.failure) {
      failure = path + ": " + std::string(reportText(opened.failure->kind)) + " (" +
                opened.failure->reason + ")";
      return false;
    }
    ItemFileSystem items(sink);
    end = decodeCapture(*opened.file, path, items, path, stops_);
    if (end.kind == DecodeEnd::Kind::Failure) {
      failure = path + ": " + (end.report.empty() ? std::string("stopped") : end.report);
      return false;
    }
    return true;
  }

  BlockDifference& block(std::vector<BlockDifference>& blocks, const std::string& name) {
    auto found = std::find_if(blocks.begin(), blocks.end(),
                              [&](const BlockDifference& b) { return b.block == name; });
    if (found != blocks.end()) return *found;
    blocks.push_back(BlockDifference{name, {}, {}});
    return blocks.back();
  }

 private:
  FileSystem& files_;
  const StopRequests& stops_;
};

}  // namespace

CaptureDiff diffCaptures(FileSystem& files, const std::string& oldPath,
                         const std::string& newPath, const StopRequests& stops) {
  CaptureDiff diff;
  Comparison comparison(files, stops);
  std::map<Digest, long> unmatchedOld;
  std::vector<std::string> blockOrder;
  auto noteBlock = [&](const std::string& name) {
    if (std::find(blockOrder.begin(), blockOrder.end(), name) == blockOrder.end()) {
      blockOrder.push_back(name);
    }
  };
  std::vector<BlockDifference> gained;
  std::vector<BlockDifference> lost;

  const bool ok =
      comparison.decode(oldPath, [&](const ListingItem& item) {
        noteBlock(item.block);
        ++unmatchedOld[digestOf(item)];
      }, diff.oldEnd, diff.failure) &&
      comparison.decode(newPath, [&](const ListingItem& item) {
        noteBlock(item.block);
        auto found = unmatchedOld.find(digestOf(item));
        if (found != unmatchedOld.end() && found->second > 0) {
          --found->second;
        } else {
          comparison.block(gained, item.block).gained.push_back(item);
        }
      }, diff.newEnd, diff.failure) &&
      comparison.decode(oldPath, [&](const ListingItem& item) {
        auto found = unmatchedOld.find(digestOf(item));
        if (found != unmatchedOld.end() && found->second > 0) {
          --found->second;
          comparison.block(lost, item.block).lost.push_back(item);
        }
      }, diff.oldEnd, diff.failure);
  if (!ok) return diff;

  for (const std::string& name : blockOrder) {
    BlockDifference merged{name, {}, {}};
    for (BlockDifference& b : lost) {
      if (b.block == name) merged.lost = std::move(b.lost);
    }
    for (BlockDifference& b : gained) {
      if (b.block == name) merged.gained = std::move(b.gained);
    }
    if (!merged.lost.empty() || !merged.gained.empty()) diff.blocks.push_back(std::move(merged));
  }
  return diff;
}

std::string itemText(const ListingItem& item) {
  std::string text;
  for (const std::string& field : item.fields) {
    if (!text.empty()) text += " | ";
    std::string_view shown = field;
    if (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    text += shown;
  }
  if (item.marked) {
    if (!text.empty()) text += ' ';
    text += texts::kMarkLine;
  }
  return text;
}

}  // namespace velna::tools
