#include "capture/export_csv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "backup/mode_table.h"
#include "base/text/shown_text.h"
#include "capture/output_files.h"
#include "capture/schedule_dates.h"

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

// The length of the UTF-8 character at the start of `text` (1 for a stray
// byte).
std::size_t characterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size());
}

std::string codePointName(std::string_view character) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint(character)));
  return name;
}

}  // namespace

CsvOutput::CsvOutput(ExportWriter& out, CsvEncoding encoding) : out_(out) {
  if (encoding == CsvEncoding::Cp932) codec_ = TextCodec::utf8();
}

void CsvOutput::putBytes(std::string_view bytes) {
  if (!refusal_) out_.put(bytes);
}

void CsvOutput::put(std::string_view text) {
  if (refusal_) return;
  if (!codec_) {
    out_.put(text);
    return;
  }
  if (const std::optional<std::string> converted = codec_->toShiftJis(text)) {
    out_.put(*converted);
    return;
  }
  // The character that stopped it, named; the text before it was never
  // written, and nothing is after it.
  std::string_view rest = text;
  std::string character(rest.substr(0, 1));
  while (!rest.empty()) {
    character.assign(rest.substr(0, characterLength(rest)));
    if (!codec_->toShiftJis(character)) break;
    rest.remove_prefix(character.size());
  }
  refusal_ = item_ + ": " + codePointName(character) +
             " has no form in CP932 (Shift-JIS)";
}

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

CsvExport::CsvExport(ExportWriter& out, const CsvShape& shape, bool bom, CsvEncoding encoding)
    : out_(out, encoding), columns_(shape.columns()) {
  if (bom) out_.putBytes(kByteOrderMark);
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
  out_.itemNamed(blockCell_->text + " item " + std::to_string(item.number));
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

std::vector<std::pair<Column, std::size_t>> BlockShape::columns() const {
  std::vector<std::pair<Column, std::size_t>> columns;
  for (std::size_t i = 0; i < kColumnKinds; ++i) {
    const auto column = static_cast<Column>(i);
    const std::size_t count = std::max<std::size_t>(most_[i], alwaysShown(mode_, column) ? 1 : 0);
    if (count > 0) columns.emplace_back(column, count);
  }
  return columns;
}

void BlockShape::item(const ExportItem& item) {
  if (item.mode != mode_) return;
  ColumnCounts counts{};
  ColumnChooser chooser(mode_);
  for (const ItemField& field : item.fields) {
    ++counts[static_cast<std::size_t>(chooser.next(field.kind, field.text))];
  }
  for (std::size_t i = 0; i < kColumnKinds; ++i) most_[i] = std::max(most_[i], counts[i]);
}

BlockCsvExport::BlockCsvExport(ExportWriter& out, const BlockShape& shape, bool bom,
                               CsvEncoding encoding)
    : out_(out, encoding), mode_(shape.mode()), columns_(shape.columns()) {
  if (bom) out_.putBytes(kByteOrderMark);
  out_.put("item,marked");
  for (const auto& [column, count] : columns_) {
    for (std::size_t k = 0; k < count; ++k) out_.put("," + cell(columnName(column, k)));
  }
  out_.put(kRowEnd);
}

// The cells of an item, column by column: its fields' text where the
// chooser puts them, the schedule's date read from the fields joined.
void BlockCsvExport::item(const ExportItem& item) {
  if (item.mode != mode_) return;
  std::array<std::vector<std::string>, kColumnKinds> cells;
  ColumnChooser chooser(mode_);
  for (const ItemField& field : item.fields) {
    cells[static_cast<std::size_t>(chooser.next(field.kind, field.text))].push_back(
        cell(field.text));
  }
  if (mode_ == OrganizerMode::Schedule) {
    const ScheduleReading reading = readScheduleDate(scheduleText(item), contextYear_);
    if (const std::optional<ScheduleDate>& date = reading.date) {
      contextYear_ = date->year;
      cells[static_cast<std::size_t>(Column::Date)].push_back(isoDate(*date));
      if (date->hour) {
        cells[static_cast<std::size_t>(Column::Time)].push_back(isoTime(*date->hour, *date->minute));
      }
      if (date->endHour) {
        cells[static_cast<std::size_t>(Column::EndTime)].push_back(
            isoTime(*date->endHour, *date->endMinute));
      }
    }
  }
  out_.itemNamed(std::string(modeName(mode_)) + " item " + std::to_string(item.number));
  out_.put(std::to_string(item.number));
  out_.put(item.marked ? ",yes" : ",no");
  for (const auto& [column, count] : columns_) {
    const std::vector<std::string>& taken = cells[static_cast<std::size_t>(column)];
    for (std::size_t k = 0; k < count; ++k) {
      out_.put(",");
      if (k < taken.size()) out_.put(taken[k]);
    }
  }
  out_.put(kRowEnd);
}

}  // namespace velna::tools
