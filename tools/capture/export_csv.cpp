#include "capture/export_csv.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "backup/mode_table.h"
#include "capture/output_files.h"

// Header: "block", "item", "marked", then one name per field column. A
// column is named for what it holds only where every item keeps the same
// thing there: when every item comes from one block of the mode table, its
// first columns carry that block's names (a telephone book: "name",
// "reading"; business cards: "name", "reading", "company and title"; memos:
// "text 1", "text 2", ...) and the rest "field N", N the field's place in
// the item (a telephone book: "field 3", "field 4", ...: numbers, postal
// codes and streets come in any order). With items of several blocks, or of
// a block outside the table, every column is "field N".

namespace velna::tools {

namespace {

constexpr std::string_view kRowEnd = "\r\n";

// Column names of a block: names for the first columns, where the organizer
// keeps the same thing in every item of the block, then a stem numbered by
// the column's field ("field 3" the third field of the item). A telephone
// entry and a business card begin with name and reading; what follows them
// is numbers, postal codes, streets and notes in whatever order they were
// typed, so those columns are "field N" (a card's third field is its
// company line, as in the vCard export). Memo items are text throughout.
struct ColumnNames {
  OrganizerMode mode;
  std::array<std::string_view, 3> first;
  std::string_view stem;
};

constexpr std::array<ColumnNames, 7> kColumnNames{{
    {OrganizerMode::Telephone, {"name", "reading"}, "field"},
    {OrganizerMode::Memo, {}, "text"},
    {OrganizerMode::PrivateDictionary, {"reading", "word"}, "field"},
    {OrganizerMode::UserCharacters, {"character", "pattern"}, "field"},
    {OrganizerMode::Schedule, {"date and time", "entry"}, "field"},
    {OrganizerMode::BusinessCards, {"name", "reading", "company and title"}, "field"},
    {OrganizerMode::Calendar, {}, "field"},
}};

std::string columnName(const std::optional<OrganizerMode>& mode, std::size_t column) {
  const std::string neutral = " " + std::to_string(column + 1);
  const auto names = std::find_if(kColumnNames.begin(), kColumnNames.end(),
                                  [&](const ColumnNames& row) { return row.mode == mode; });
  if (names == kColumnNames.end()) return "field" + neutral;
  if (column < names->first.size() && !names->first[column].empty()) {
    return std::string(names->first[column]);
  }
  return std::string(names->stem) + neutral;
}

// A cell of text from the capture (or of the header's names), its controls
// and stray bytes escaped.
std::string cell(std::string_view capturedText) {
  const std::string text = escapedControls(capturedText);
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string exportBlockName(const std::optional<OrganizerMode>& mode, const std::string& code) {
  if (mode) return std::string(modeName(*mode));
  if (code.empty()) return {};
  return "mode " + escapedControls(code);
}

std::optional<OrganizerMode> CsvShape::soleMode() const {
  if (modes_.size() != 1) return std::nullopt;
  return *modes_.begin();
}

void CsvShape::block(const ExportBlock& block) {
  finish();
  mode_ = block.mode;
}

void CsvShape::endItem() {
  columns_ = std::max(columns_, std::min(fields_, kItemFields));
  modes_.insert(mode_);
  fields_ = 0;
}

void CsvShape::finish() {
  if (fields_ > 0) endItem();
}

CsvExport::CsvExport(ExportWriter& out, const CsvShape& shape, bool bom)
    : out_(out), columns_(shape.columns()) {
  if (bom) out_.put(kByteOrderMark);
  out_.put("block,item,marked");
  for (std::size_t i = 0; i < columns_; ++i) {
    out_.put(",");
    out_.put(cell(columnName(shape.soleMode(), i)));
  }
  out_.put(kRowEnd);
}

// Written a cell at a time, so that a wide row is never held whole. The
// block's cell is made once for the items of a block.
void CsvExport::item(const ExportItem& item) {
  if (!blockCell_ || blockCell_->mode != item.mode || blockCell_->code != item.code) {
    blockCell_ = BlockCell{item.mode, item.code, cell(exportBlockName(item.mode, item.code))};
  }
  out_.put(blockCell_->text);
  out_.put(",");
  out_.put(std::to_string(item.number));
  out_.put(item.marked ? ",yes" : ",no");
  for (std::size_t i = 0; i < columns_; ++i) {
    out_.put(",");
    if (i < item.fields.size()) out_.put(cell(item.fields[i].text));
  }
  out_.put(kRowEnd);
}

}  // namespace velna::tools
