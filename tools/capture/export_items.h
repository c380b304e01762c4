// Export events gathered into items, for the exports that write an item at a
// time (CSV, vCard). An item is its block, its number in the block (from 1),
// its mark and its fields; fields that no item end follows make an unfinished
// item, handed over when the next block or the end comes.
#pragma once

#include <optional>
#include <vector>

#include "capture/export_events.h"

namespace velna::tools {

struct ExportItem {
  std::optional<OrganizerMode> mode;  // of the block; none before any or outside the table
  std::string code;                   // the block's mode code; empty before any block
  long number = 0;
  bool marked = false;
  bool ended = true;
  std::vector<ExportField> fields;
};

class ItemExport : public ExportSink {
 public:
  void block(const ExportBlock& block) override;
  void field(const ExportField& field) override;
  void itemEnd(const ExportItemEnd& end) override;
  void transferEnd(const RecordBytes&) override { flushUnfinished(); }
  void damage(const ExportDamage&) override { flushUnfinished(); }
  void rest(std::string_view) override {}
  // Hands over an unfinished item, if any.
  void finish() { flushUnfinished(); }

 protected:
  virtual void item(const ExportItem& item) = 0;

 private:
  void flushUnfinished();

  ExportItem current_;
};

}  // namespace velna::tools
