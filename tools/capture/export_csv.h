// The CSV export (RFC 4180, UTF-8, CR LF): a header row, then one row per
// item (block, number, mark, fields), as the README's "velna-capture"
// describes. Every row has as many columns as the largest item, so the
// capture is read twice: CsvShape first, then CsvExport. Text from the
// capture passes through escapedControls (output_files.h): the output is
// valid UTF-8 whose only controls are the CR LF that end its rows. How
// columns are named is told in export_csv.cpp.
#pragma once

#include <set>

#include "capture/export_items.h"
#include "capture/export_writer.h"

namespace velna::tools {

// The first pass: the widest item and the blocks the items come from. It
// counts fields without keeping them.
class CsvShape final : public ExportSink {
 public:
  void block(const ExportBlock& block) override;
  void field(const ExportField&) override { ++fields_; }
  void itemEnd(const ExportItemEnd&) override { endItem(); }
  void transferEnd(const RecordBytes&) override { finish(); }
  void gap(std::string_view) override {}
  void damage(const ExportDamage&) override { finish(); }
  void rest(std::string_view) override {}
  // Counts an unfinished item, if any.
  void finish();

  // The fields of the widest item, at most kItemFields.
  [[nodiscard]] std::size_t columns() const { return columns_; }
  // The block every item comes from; none for several, for a block outside
  // the table, or for no item.
  [[nodiscard]] std::optional<OrganizerMode> soleMode() const;

 private:
  void endItem();

  std::optional<OrganizerMode> mode_;
  std::size_t fields_ = 0;
  std::size_t columns_ = 0;
  std::set<std::optional<OrganizerMode>> modes_;
};

class CsvExport final : public ItemExport {
 public:
  // Writes the byte-order mark when `bom`, then the header row.
  CsvExport(ExportWriter& out, const CsvShape& shape, bool bom);

 protected:
  void item(const ExportItem& item) override;

 private:
  struct BlockCell {
    std::optional<OrganizerMode> mode;
    std::string code;
    std::string text;
  };

  ExportWriter& out_;
  std::size_t columns_;
  std::optional<BlockCell> blockCell_;  // of the last item's block
};

// The name of a block in the exports: the text format's name, or "mode XX"
// for a code outside the table, the code as received through
// escapedControls ("mode \x1Bc" for the bytes 1B 63); "" before any block.
[[nodiscard]] std::string exportBlockName(const std::optional<OrganizerMode>& mode,
                                          const std::string& code);

}  // namespace velna::tools
