// The CSV export (RFC 4180, UTF-8, CR LF): a header row, then one row per
// item (block, number, mark, fields), as the README's "velna-capture"
// describes. Every row has as many columns as the largest item, so the
// capture is read twice: CsvShape first, then CsvExport. Text from the
// capture passes through escapedControls (output_files.h): the output is
// valid UTF-8 whose only controls are the CR LF that end its rows. How
// columns are named is told in export_csv.cpp.
//
// One block's CSV (BlockShape, then BlockCsvExport) leaves the other blocks'
// items out and names its columns for what the block holds
// (export_columns.h): "item", "marked", then the block's columns.
//
// Either is written in UTF-8 or in CP932 (Shift-JIS as Windows has it, which
// spreadsheet programs in Japan open directly), converted by the product's
// own text codec. A character CP932 has no form for (U+FFFD, where the
// organizer's code is no Unicode character) is refused, never replaced: the
// first one ends the output, told by refusal().
#pragma once

#include <set>
#include <vector>

#include "base/text/text_codec.h"
#include "capture/export_columns.h"
#include "capture/export_items.h"
#include "capture/export_writer.h"

namespace velna::tools {

enum class CsvEncoding { Utf8, Cp932 };

// The CSV's output in its encoding; nothing is written after a refusal.
class CsvOutput {
 public:
  CsvOutput(ExportWriter& out, CsvEncoding encoding);
  // Names the item whose cells follow, for a refusal ("telephone item 3").
  void itemNamed(std::string name) { item_ = std::move(name); }
  // UTF-8 text, converted.
  void put(std::string_view text);
  // Bytes as they are (the byte-order mark).
  void putBytes(std::string_view bytes);
  // "ITEM: U+XXXX has no form in CP932 ..." for the first character refused.
  [[nodiscard]] const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  ExportWriter& out_;
  std::optional<TextCodec> codec_;  // none: UTF-8
  std::string item_ = "the header";
  std::optional<std::string> refusal_;
};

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
  CsvExport(ExportWriter& out, const CsvShape& shape, bool bom,
            CsvEncoding encoding = CsvEncoding::Utf8);
  [[nodiscard]] const std::optional<std::string>& refusal() const { return out_.refusal(); }

 protected:
  void item(const ExportItem& item) override;

 private:
  struct BlockCell {
    std::optional<OrganizerMode> mode;
    std::string code;
    std::string text;
  };

  CsvOutput out_;
  std::size_t columns_;
  std::optional<BlockCell> blockCell_;  // of the last item's block
};

// The first pass of one block's CSV: how many fields of each column the
// block's items give at most.
class BlockShape final : public ItemExport {
 public:
  explicit BlockShape(OrganizerMode mode) : mode_(mode) {}
  [[nodiscard]] OrganizerMode mode() const { return mode_; }
  // The header's columns, in their order, each as often as its widest item
  // needs it (the schedule's date columns always once).
  [[nodiscard]] std::vector<std::pair<Column, std::size_t>> columns() const;

 protected:
  void item(const ExportItem& item) override;

 private:
  OrganizerMode mode_;
  ColumnCounts most_{};
};

class BlockCsvExport final : public ItemExport {
 public:
  // Writes the byte-order mark when `bom`, then the header row.
  BlockCsvExport(ExportWriter& out, const BlockShape& shape, bool bom,
                 CsvEncoding encoding = CsvEncoding::Utf8);
  [[nodiscard]] const std::optional<std::string>& refusal() const { return out_.refusal(); }

 protected:
  void item(const ExportItem& item) override;

 private:
  CsvOutput out_;
  OrganizerMode mode_;
  std::vector<std::pair<Column, std::size_t>> columns_;
  std::optional<int> contextYear_;  // the year of the schedule's last date read
};

// The name of a block in the exports: the text format's name, or "mode XX"
// for a code outside the table, the code as received through
// escapedControls ("mode \x1Bc" for the bytes 1B 63); "" before any block.
[[nodiscard]] std::string exportBlockName(const std::optional<OrganizerMode>& mode,
                                          const std::string& code);

}  // namespace velna::tools
