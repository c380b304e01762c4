// A listing read back as blocks and items, while it is written: a file
// system whose files split the listing's lines into the items they hold.
//
// A line of one blank followed by one of the six mode headings opens a block
// named by that heading. Every other line up to an item-end line ("-----*",
// preceded by the mark line for a marked item) is a field of the item; an
// unfinished line (a reading field of no characters) is joined to the line
// that follows it, as in the listing. The header line, a block start without
// a heading (the calendar) and an item without an item end are not items.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/files/file_system.h"
#include "capture/output_files.h"

namespace velna::tools {

struct ListingItem {
  std::string block;                // the block's heading; empty before any
  std::vector<std::string> fields;  // each field line without its line end
  bool marked = false;
  friend bool operator==(const ListingItem&, const ListingItem&) = default;
};

using ItemSink = std::function<void(const ListingItem&)>;

// Splits the lines handed to it; used by ItemFileSystem's files.
class ListingSplitter {
 public:
  explicit ListingSplitter(ItemSink sink) : sink_(std::move(sink)) {}
  // Appends listing bytes.
  void take(std::string_view bytes);
  // The listing has ended.
  void finish();

 private:
  void takeLine(std::string line);
  void takeContentLine(std::string line);

  const ItemSink sink_;
  std::string partial_;
  bool headerSeen_ = false;
  bool blankPending_ = false;
  std::string block_;
  ListingItem item_;
};

// Every file created hands its items to the sink; nothing can be read.
class ItemFileSystem final : public NowhereFileSystem {
 public:
  explicit ItemFileSystem(ItemSink sink) : sink_(std::move(sink)) {}
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override;

 private:
  const ItemSink sink_;
};

}  // namespace velna::tools
