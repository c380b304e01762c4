#include "capture/import_onto.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "backup/mode_table.h"
#include "link/wire.h"

namespace velna::tools {

namespace {

constexpr std::string_view kSeparator = "\r\n";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of the token at `at`, or -1.
int tokenAt(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return -1;
  const int high = hexDigit(bytes[at]);
  const int low = hexDigit(bytes[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct Record {
  std::size_t start = 0;
  std::size_t end = 0;
  int type = 0;
  std::string_view text;
};

// The records of a capture, as ':' and a count give their length; what
// stands between them is passed over.
std::vector<Record> recordsOf(std::string_view bytes) {
  std::vector<Record> records;
  std::size_t at = 0;
  while ((at = bytes.find(wire::kRecordStart, at)) != std::string_view::npos) {
    const int count = tokenAt(bytes, at + 1);
    const int type = tokenAt(bytes, at + 7);
    const std::size_t length = 1 + 2 * (5 + static_cast<std::size_t>(count < 0 ? 0 : count));
    if (count < 0 || type < 0 || at + length > bytes.size()) {
      ++at;
      continue;
    }
    records.push_back({at, at + length, type, bytes.substr(at, length)});
    at += length;
  }
  return records;
}

bool isField(const Record& r) { return r.type == 0x00 || r.type == 0x80; }

// The position of a mode code in the table; -1 outside it.
int orderOf(std::string_view code) {
  for (std::size_t i = 0; i < kModeTable.size(); ++i) {
    if (kModeTable[i].code == code) return static_cast<int>(i);
  }
  return -1;
}

std::string modeCode(const Record& r) {
  return r.text.size() >= 11 ? std::string(r.text.substr(9, 2)) : std::string();
}

bool endsCapture(const Record& r) {
  return r.type == wire::kTypeTransferEndValue ||
         (r.type == wire::kTypeModeValue && modeCode(r) == modeCodeOf(OrganizerMode::Calendar));
}

struct Item {
  std::string fields;   // the field records, LF between them: what is compared
  std::string records;  // the field records and the item end, CR LF between them
};

struct Block {
  std::string code;
  std::size_t modeRecord = 0;  // index of its mode record
  std::size_t lastRecord = 0;  // index of its last record
  std::vector<Item> items;
};

struct Capture {
  std::vector<Record> records;
  std::vector<Block> blocks;
  std::size_t end = 0;  // index of the record that ends it, or records.size()
};

Capture parsed(std::string_view bytes) {
  Capture capture;
  capture.records = recordsOf(bytes);
  capture.end = capture.records.size();
  Item item;
  for (std::size_t i = 0; i < capture.records.size(); ++i) {
    const Record& r = capture.records[i];
    if (endsCapture(r)) {
      capture.end = i;
      break;
    }
    if (r.type == wire::kTypeModeValue) {
      capture.blocks.push_back({modeCode(r), i, i, {}});
      item = Item{};
      continue;
    }
    if (capture.blocks.empty()) continue;
    Block& block = capture.blocks.back();
    block.lastRecord = i;
    if (!item.records.empty()) item.records += kSeparator;
    item.records += r.text;
    if (isField(r)) {
      item.fields += r.text;
      item.fields += '\n';
    } else if (r.type == wire::kTypeItemEndValue) {
      block.items.push_back(std::move(item));
      item = Item{};
    }
  }
  return capture;
}

}  // namespace

OntoResult addOnto(std::string_view old, std::string_view added) {
  OntoResult result;
  const Capture before = parsed(old);
  const Capture adding = parsed(added);
  std::map<std::string, std::set<std::string>> held;  // the fields of each block's items
  for (const Block& block : before.blocks) {
    for (const Item& item : block.items) held[block.code].insert(item.fields);
  }
  // What goes in after the record at each index (SIZE_MAX: before the first).
  std::map<std::size_t, std::string> inserted;
  const auto put = [&](std::size_t after, std::string_view record) {
    std::string& text = inserted[after];
    text += kSeparator;
    text += record;
  };
  for (const Block& block : adding.blocks) {
    const auto existing = std::find_if(before.blocks.begin(), before.blocks.end(),
                                       [&](const Block& b) { return b.code == block.code; });
    std::size_t after = 0;
    bool opened = existing != before.blocks.end();
    if (opened) {
      after = existing->lastRecord;
    } else {
      // Before the first block that comes later in the table, else the end.
      std::size_t next = before.end;
      for (const Block& b : before.blocks) {
        if (orderOf(b.code) > orderOf(block.code)) {
          next = b.modeRecord;
          break;
        }
      }
      after = next == 0 ? SIZE_MAX : next - 1;
    }
    std::set<std::string>& fields = held[block.code];
    for (const Item& item : block.items) {
      if (!fields.insert(item.fields).second) {
        ++result.skipped;
        continue;
      }
      if (!opened) put(after, adding.records[block.modeRecord].text);
      opened = true;
      put(after, item.records);
      ++result.added;
    }
  }
  std::size_t copied = 0;
  const auto copyTo = [&](std::size_t offset) {
    result.capture += old.substr(copied, offset - copied);
    copied = offset;
  };
  if (auto first = inserted.find(SIZE_MAX); first != inserted.end()) {
    const std::size_t start = before.records.empty() ? old.size() : before.records.front().start;
    copyTo(start);
    result.capture += first->second.substr(kSeparator.size());
    result.capture += kSeparator;
    inserted.erase(first);
  }
  for (const auto& [after, text] : inserted) {
    copyTo(before.records[after].end);
    result.capture += text;
  }
  copyTo(old.size());
  return result;
}

}  // namespace velna::tools
