// Export events gathered into items, for the exports that write an item at a
// time (CSV, vCard). An item is its block, its number in the block (from 1),
// its mark and its fields; fields that no item end follows make an unfinished
// item, handed over when the next block or the end comes. An item keeps the
// kind and text of its first kItemFields fields and counts the rest, so that
// memory stays small whatever the capture holds; no organizer item comes
// near that many. Gaps and the rest are not part of any item.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "capture/export_events.h"

namespace velna::tools {

inline constexpr std::size_t kItemFields = 1024;

struct ItemField {
  FieldKind kind = FieldKind::SingleByte;
  std::string text;  // ExportField's text
};

struct ExportItem {
  std::optional<OrganizerMode> mode;  // of the block; none before any or outside the table
  std::string code;                   // the block's mode code; empty before any block
  long number = 0;
  bool marked = false;
  bool ended = true;
  std::vector<ItemField> fields;      // the first kItemFields
  std::size_t fieldsLeftOut = 0;      // the fields past them
};

// The text a schedule item's date is read from (schedule_dates.h): its
// fields' text through escapedControls (output_files.h), joined by a blank
// (none while the text so far is empty).
[[nodiscard]] std::string scheduleText(const ExportItem& item);

class ItemExport : public ExportSink {
 public:
  void block(const ExportBlock& block) override;
  void field(const ExportField& field) override;
  void itemEnd(const ExportItemEnd& end) override;
  void transferEnd(const RecordBytes&) override { flushUnfinished(); }
  void gap(std::string_view) override {}
  void damage(const ExportDamage&) override { flushUnfinished(); }
  void rest(std::string_view) override {}
  // Hands over an unfinished item, if any.
  void finish() { flushUnfinished(); }

 protected:
  virtual void item(const ExportItem& item) = 0;

 private:
  void flushUnfinished();
  void clearFields();

  ExportItem current_;
};

}  // namespace velna::tools
