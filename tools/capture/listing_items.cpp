/*
 * Turns listing bytes back into items as they are written. The file system's output files pass
 * each append to a ListingSplitter, which rebuilds lines from arbitrary pieces, skips the first,
 * and sorts the others into block headings, fields, marks and item ends. A finished item goes to
 * the sink at its end line, so only the current item and an incomplete line are held.
 */
#include "capture/listing_items.h"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "base/text/texts.h"

namespace velna::tools {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlockStart = " ";

constexpr std::array<std::string_view, 6> kHeadings = {
    texts::kTelephoneHeading, texts::kMemoHeading,     texts::kPrivateDictionaryHeading,
    texts::kUserCharactersHeading, texts::kScheduleHeading, texts::kBusinessCardsHeading,
};

// True when `line` ends with `tail`; `before` is then what precedes it.
bool endsWith(const std::string& line, std::string_view tail, std::string& before) {
  if (line.size() < tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  before = line.substr(0, line.size() - tail.size());
  return true;
}

bool isHeading(const std::string& line) {
  for (std::string_view heading : kHeadings) {
    if (line == heading) return true;
  }
  return false;
}

class ItemOutputFile final : public OutputFile {
 public:
  explicit ItemOutputFile(ItemSink sink) : splitter_(std::move(sink)) {}
  std::optional<FileFailure> append(std::string_view bytes) override {
    splitter_.take(bytes);
    return std::nullopt;
  }
  std::optional<FileFailure> sync() override { return std::nullopt; }
  std::optional<FileFailure> close() override {
    splitter_.finish();
    return std::nullopt;
  }

 private:
  ListingSplitter splitter_;
};

}  // namespace

void ListingSplitter::take(std::string_view bytes) {
  partial_.append(bytes);
  std::size_t start = 0;
  // A line end split between two calls is still found, since the tail stays in partial_: "ab\r"
  // and then "\ncd" yield the line "ab" and keep "cd".
  for (std::size_t end; (end = partial_.find(kLineEnd, start)) != std::string::npos;
       start = end + kLineEnd.size()) {
    takeLine(partial_.substr(start, end - start));
  }
  partial_.erase(0, start);
}

void ListingSplitter::finish() {
  // A trailing block start is the calendar's; an unfinished item is dropped.
  partial_.clear();
  blankPending_ = false;
  item_ = ListingItem{};
}

void ListingSplitter::takeLine(std::string line) {
  if (!headerSeen_) {
    headerSeen_ = true;
    return;
  }
  // The held blank is settled by the line after it: a heading makes it a block start, anything
  // else makes it a field, put in ahead of this line. This line may itself be a blank and is then
  // held in turn.
  if (blankPending_) {
    blankPending_ = false;
    if (isHeading(line)) {
      block_ = std::move(line);
      return;
    }
    // One blank alone is also the field line of a single-byte field while
    // the user-defined characters are left out.
    takeContentLine(std::string(kBlockStart));
  }
  if (line == kBlockStart) {
    blankPending_ = true;
    return;
  }
  takeContentLine(std::move(line));
}

void ListingSplitter::takeContentLine(std::string line) {
  std::string before;
  if (endsWith(line, texts::kMarkLine, before)) {
    // Text before the mark is an unfinished field joined to it; a mark on its own line adds no
    // field.
    if (!before.empty()) item_.fields.push_back(std::move(before));
    item_.marked = true;
    return;
  }
  if (endsWith(line, texts::kItemEndLine, before)) {
    if (!before.empty()) item_.fields.push_back(std::move(before));
    item_.block = block_;
    sink_(item_);
    // Starts afresh so that neither fields nor the mark leak into the next item; block_ stays, as
    // it covers all items up to the next heading.
    item_ = ListingItem{};
    return;
  }
  item_.fields.push_back(std::move(line));
}

Opened<OutputFile> ItemFileSystem::create(const std::string&) {
  // Each file gets its own splitter, so the header skip and the current block start over with it.
  return {std::make_unique<ItemOutputFile>(sink_), std::nullopt};
}

Opened<InputFile> ItemFileSystem::openForReading(const std::string&) {
  return {nullptr, FileFailure{FatalError::FileNotFound, "nothing to read"}};
}

}  // namespace velna::tools
