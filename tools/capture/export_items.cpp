#include "capture/export_items.h"

namespace velna::tools {

void ItemExport::block(const ExportBlock& block) {
  flushUnfinished();
  current_.mode = block.mode;
  current_.code = block.code;
  current_.number = 0;
}

void ItemExport::field(const ExportField& field) { current_.fields.push_back(field); }

void ItemExport::itemEnd(const ExportItemEnd& end) {
  ++current_.number;
  current_.marked = end.marked;
  current_.ended = true;
  item(current_);
  current_.fields.clear();
}

void ItemExport::flushUnfinished() {
  if (current_.fields.empty()) return;
  ++current_.number;
  current_.marked = false;
  current_.ended = false;
  item(current_);
  current_.fields.clear();
}

}  // namespace velna::tools
