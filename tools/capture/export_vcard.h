// The vCard export (vCard 3.0, RFC 2426; UTF-8, CR LF, lines folded at 75
// bytes, no byte-order mark): one card per item of the telephone and
// business-card blocks, the items of other blocks left out. Every field's
// text passes through escapedControls (output_files.h) first, so the output
// is valid UTF-8 whose only controls end and fold its lines. The mapping of
// fields to properties is told in export_vcard.cpp.
#pragma once

#include "capture/export_items.h"
#include "capture/export_writer.h"
#include "capture/kana.h"  // fullWidthKatakana, which gives the cards their readings

namespace velna::tools {

class VcardExport final : public ItemExport {
 public:
  explicit VcardExport(ExportWriter& out) : out_(out) {}

 protected:
  void item(const ExportItem& item) override;

 private:
  ExportWriter& out_;
};

}  // namespace velna::tools
