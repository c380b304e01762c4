/*
 * Gathers field events in current_ and passes each item to item(), then empties the fields but
 * keeps the block's mode, code and running number.
 */
#include "capture/export_items.h"

#include "capture/output_files.h"

namespace velna::tools {

std::string scheduleText(const ExportItem& item) {
  std::string text;
  for (const ItemField& field : item.fields) {
    if (!text.empty()) text += ' ';
    text += escapedControls(field.text);
  }
  return text;
}

void ItemExport::block(const ExportBlock& block) {
  // Must come before current_ changes, so that leftover fields go out under the old block's mode
  // and number.
  flushUnfinished();
  current_.mode = block.mode;
  current_.code = block.code;
  current_.number = 0;
}

void ItemExport::field(const ExportField& field) {
  if (current_.fields.size() == kItemFields) {
    ++current_.fieldsLeftOut;
    return;
  }
  current_.fields.push_back(ItemField{field.kind, field.text});
}

void ItemExport::itemEnd(const ExportItemEnd& end) {
  ++current_.number;
  current_.marked = end.marked;
  current_.ended = true;
  item(current_);
  clearFields();
}

void ItemExport::flushUnfinished() {
  // Without fields nothing is pending; itemEnd, in contrast, hands over even an empty item.
  if (current_.fields.empty()) return;
  ++current_.number;
  current_.marked = false;
  current_.ended = false;
  item(current_);
  clearFields();
}

void ItemExport::clearFields() {
  current_.fields.clear();
  current_.fieldsLeftOut = 0;
}

}  // namespace velna::tools
