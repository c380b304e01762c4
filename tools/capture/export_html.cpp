#include "capture/export_html.h"

#include <algorithm>
#include <array>
#include <string>

#include "backup/mode_table.h"
#include "capture/output_files.h"
#include "capture/schedule_dates.h"

// The page's parts: a block is a <section class="block NAME"> (NAME the
// block's name in the exports, "other" outside the mode table) with an <h2>;
// an item is a table row, an <article> or a <figure> of the class "item",
// with "marked" for a marked item and "unfinished" for one that no item end
// closed. A table's columns take the fields by kind and place (the first
// double-byte field is a name, the first reading field its reading); every
// field no column takes goes, in its order, to the last column. The dots of
// a user-defined character are <rect class="dot"> squares of size 1 at
// their column and row, in an <svg class="character"> whose viewBox is the
// 16 by 16 grid.

namespace velna::tools {

namespace {

enum class Layout { Table, Schedule, Text, Characters };

// A table column that takes the `occurrence`th field (from 0) of `kind`.
struct Column {
  std::string_view heading;
  FieldKind kind;
  int occurrence;
};

struct Shape {
  std::optional<OrganizerMode> mode;  // none: a block outside the mode table
  std::string_view heading;
  Layout layout;
  std::array<Column, 3> columns;
  std::size_t columnCount;
  std::string_view restHeading;  // a table's last column
};

constexpr FieldKind kKanji = FieldKind::Kanji;
constexpr FieldKind kReading = FieldKind::Reading;
constexpr FieldKind kSingle = FieldKind::SingleByte;

// A business card's company line is its second double-byte field, as the
// organizer's cards are written: name, reading, company and title, then
// address and numbers.
constexpr std::array<Shape, 8> kShapes{{
    {OrganizerMode::Telephone, "電話帳", Layout::Table,
     {{{"名前", kKanji, 0}, {"読み", kReading, 0}}}, 2, "番号・住所など"},
    {OrganizerMode::Memo, "メモ", Layout::Text, {}, 0, {}},
    {OrganizerMode::PrivateDictionary, "私辞書", Layout::Table,
     {{{"読み", kReading, 0}, {"単語", kKanji, 0}}}, 2, "その他"},
    {OrganizerMode::UserCharacters, "外字", Layout::Characters, {}, 0, {}},
    {OrganizerMode::Schedule, "スケジュール", Layout::Schedule, {}, 0, "内容"},
    {OrganizerMode::BusinessCards, "名刺", Layout::Table,
     {{{"名前", kKanji, 0}, {"読み", kReading, 0}, {"会社・役職", kKanji, 1}}}, 3,
     "住所・番号など"},
    {OrganizerMode::Calendar, "カレンダー", Layout::Text, {}, 0, {}},
    {std::nullopt, "", Layout::Text, {}, 0, {}},
}};

const Shape& shapeOf(const std::optional<OrganizerMode>& mode) {
  const auto found = std::find_if(kShapes.begin(), kShapes.end(),
                                  [&](const Shape& shape) { return shape.mode == mode; });
  return found == kShapes.end() ? kShapes.back() : *found;
}

// The screen's style, and A4 for print: an item never split across pages.
constexpr std::string_view kStyle = R"(
body { font-family: "IPAGothic", "IPAexGothic", "Noto Sans CJK JP", "Hiragino Sans",
       "Yu Gothic", "Meiryo", sans-serif; color: #111; margin: 2em; line-height: 1.4; }
h1 { font-size: 1.5em; margin: 0 0 1em; }
h2 { font-size: 1.2em; border-bottom: 2px solid #444; margin: 1.5em 0 .5em; }
h3 { font-size: 1em; margin: 0 0 .25em; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #999; padding: .2em .5em; text-align: left; vertical-align: top;
         white-space: pre-wrap; }
th { background: #eee; }
td.number { text-align: right; width: 3em; }
td.date { width: 10em; }
article.item { border: 1px solid #999; padding: .4em .6em; margin: 0 0 .5em; }
article.item p { margin: 0; white-space: pre-wrap; }
.marked { background: #fff4cc; }
.mark { color: #c00; margin-left: .25em; }
.note { color: #666; font-size: .9em; }
.characters { display: flex; flex-wrap: wrap; gap: 1em; }
figure.item { margin: 0; padding: .4em; border: 1px solid #999; text-align: center; }
svg.character { width: 6em; height: 6em; display: block; margin: 0 auto .25em;
                shape-rendering: crispEdges; }
.paper { fill: #fff; stroke: #bbb; stroke-width: .05; }
.dot { fill: #000; }
.hex { font-family: monospace; white-space: pre-wrap; margin: 0; text-align: left; }
.damage { color: #c00; }
@page { size: A4; margin: 15mm; }
@media print {
  body { margin: 0; font-size: 10pt; }
  .item, tr { break-inside: avoid; page-break-inside: avoid; }
  h2 { break-after: avoid; page-break-after: avoid; }
  thead { display: table-header-group; }
}
)";

// Text of the capture as the page shows it.
std::string shown(std::string_view captured) { return htmlEscaped(escapedControls(captured)); }

std::string itemClasses(std::string_view base, const ExportItem& item) {
  std::string classes(base);
  if (item.marked) classes += " marked";
  if (!item.ended) classes += " unfinished";
  return classes;
}

std::string markOf(const ExportItem& item) {
  return item.marked ? "<span class=\"mark\" title=\"マーク付\">★</span>" : "";
}

std::string numberAndMark(const ExportItem& item) {
  return std::to_string(item.number) + markOf(item);
}

// What an item lacks: its end, the fields past kItemFields.
std::string notes(const ExportItem& item) {
  std::string text;
  if (!item.ended) text += "<div class=\"note\">（項目の終わりがありません）</div>";
  if (item.fieldsLeftOut > 0) {
    text += "<div class=\"note\">（ほかに " + std::to_string(item.fieldsLeftOut) +
            " 個のフィールド）</div>";
  }
  return text;
}

std::string sectionHeading(const Shape& shape, const std::string& code) {
  if (shape.mode) return std::string(shape.heading);
  if (code.empty()) return "ブロックの外の項目";
  return "モード " + shown(code);
}

std::string tableHead(const Shape& shape) {
  std::string head = "<table>\n<thead><tr><th>番号</th>";
  if (shape.layout == Layout::Schedule) head += "<th>日付</th>";
  for (std::size_t i = 0; i < shape.columnCount; ++i) {
    head += "<th>" + std::string(shape.columns[i].heading) + "</th>";
  }
  return head + "<th>" + std::string(shape.restHeading) + "</th></tr></thead>\n<tbody>\n";
}

// The row of an item: its number, `leading` (cells of its own), each
// column's field, then the rest in their order.
std::string tableRow(const Shape& shape, const ExportItem& item, std::string_view leading = {}) {
  std::array<std::string, 3> cells;
  std::string rest;
  std::array<int, 3> seen{};  // fields of each kind so far
  for (const ItemField& field : item.fields) {
    const int occurrence = seen[static_cast<std::size_t>(field.kind)]++;
    std::size_t column = 0;
    while (column < shape.columnCount && (shape.columns[column].kind != field.kind ||
                                          shape.columns[column].occurrence != occurrence)) {
      ++column;
    }
    if (column < shape.columnCount) {
      cells[column] = shown(field.text);
    } else {
      rest += "<div>" + shown(field.text) + "</div>";
    }
  }
  std::string row = "<tr class=\"" + itemClasses("item", item) + "\"><td class=\"number\">" +
                    numberAndMark(item) + "</td>" + std::string(leading);
  for (std::size_t i = 0; i < shape.columnCount; ++i) row += "<td>" + cells[i] + "</td>";
  return row + "<td>" + rest + notes(item) + "</td></tr>\n";
}

// The cell of a schedule item's date: ISO 8601 in a <time> ("1997-04-08
// 10:00～12:00", datetime "1997-04-08T10:00"), a note where the year is
// the item before's or no date was read.
std::string dateCell(const std::optional<ScheduleDate>& date) {
  if (!date) return "<td class=\"date\"><div class=\"note\">（日付なし）</div></td>";
  std::string datetime = isoDate(*date);
  std::string shown = datetime;
  if (date->hour && date->minute) {
    const std::string time = isoTime(*date->hour, *date->minute);
    datetime += "T" + time;
    shown += " " + time;
    if (date->endHour && date->endMinute) {
      shown += "～" + isoTime(*date->endHour, *date->endMinute);
    }
  }
  std::string cell = "<td class=\"date\"><time datetime=\"" + datetime + "\">" + shown + "</time>";
  if (date->yearFromContext) cell += "<div class=\"note\">（年は前の項目から）</div>";
  return cell + "</td>";
}

std::string textItem(const ExportItem& item) {
  std::string text = "<article class=\"" + itemClasses("item", item) + "\"><h3>" +
                     numberAndMark(item) + "</h3>";
  for (const ItemField& field : item.fields) text += "<p>" + shown(field.text) + "</p>";
  return text + notes(item) + "</article>\n";
}

std::string drawing(const CharacterRows& rows, std::string_view label) {
  std::string svg = "<svg class=\"character\" xmlns=\"http://www.w3.org/2000/svg\""
                    " viewBox=\"0 0 16 16\" role=\"img\" aria-label=\"" +
                    std::string(label) + "\"><rect class=\"paper\" width=\"16\" height=\"16\"/>";
  for (int y = 0; y < kCharacterDots; ++y) {
    for (int x = 0; x < kCharacterDots; ++x) {
      if ((rows[static_cast<std::size_t>(y)] >> (kCharacterDots - 1 - x) & 1) == 0) continue;
      svg += "<rect class=\"dot\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
             "\" width=\"1\" height=\"1\"/>";
    }
  }
  return svg + "</svg>";
}

// Each field's bytes in hexadecimal, a line each.
std::string hexFields(const ExportItem& item) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text = "<pre class=\"hex\">";
  for (std::size_t i = 0; i < item.fields.size(); ++i) {
    if (i > 0) text += '\n';
    const std::string& bytes = item.fields[i].text;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (at > 0) text += ' ';
      text += kDigits[byte >> 4];
      text += kDigits[byte & 0xF];
    }
  }
  return text + "</pre>";
}

std::string characterItem(const ExportItem& item) {
  std::string text = "<figure class=\"" + itemClasses("item", item) + "\">";
  if (const std::optional<CharacterRows> rows = userCharacterDots(item)) {
    const std::string code = shown(item.fields[0].text);
    text += drawing(*rows, "外字 " + code) + "<figcaption>" + code;
  } else {
    text += hexFields(item) + "<figcaption>（16×16 の外字ではありません）";
  }
  text += markOf(item) + notes(item) + "</figcaption></figure>\n";
  return text;
}

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

}  // namespace

std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<CharacterRows> userCharacterDots(const ExportItem& item) {
  constexpr std::size_t kDigits = 4 * kCharacterDots;
  if (item.fields.size() != 2 || item.fieldsLeftOut != 0) return std::nullopt;
  const ItemField& code = item.fields[0];
  const ItemField& pattern = item.fields[1];
  if (code.kind != kSingle || code.text.empty() || pattern.kind != kSingle ||
      pattern.text.size() != kDigits) {
    return std::nullopt;
  }
  CharacterRows rows{};
  for (std::size_t i = 0; i < kDigits; ++i) {
    const std::optional<int> digit = hexDigit(pattern.text[i]);
    if (!digit) return std::nullopt;
    std::uint16_t& row = rows[i / 4];
    row = static_cast<std::uint16_t>(row << 4 | *digit);
  }
  return rows;
}

HtmlExport::HtmlExport(ExportWriter& out, std::string_view title) : out_(out) {
  const std::string heading = "VELNA 電子手帳のデータ: " + shown(title);
  out_.put("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  out_.put(heading);
  out_.put("</title>\n<style>");
  out_.put(kStyle);
  out_.put("</style>\n</head>\n<body>\n<h1>");
  out_.put(heading);
  out_.put("</h1>\n");
}

void HtmlExport::block(const ExportBlock& block) {
  ItemExport::block(block);
  closeSection();
  openSection(block.mode, block.code);
}

void HtmlExport::damage(const ExportDamage& damage) {
  ItemExport::damage(damage);
  closeSection();
  out_.put("<p class=\"damage\">キャプチャは " + std::to_string(damage.offset) +
           " バイト目で壊れています: " + shown(damage.message) + " (" + shown(damage.kind) +
           ")</p>\n");
}

void HtmlExport::finish() {
  ItemExport::finish();
  closeSection();
  out_.put("</body>\n</html>\n");
}

void HtmlExport::item(const ExportItem& item) {
  if (!sectionOpen_) openSection(item.mode, item.code);
  const Shape& shape = shapeOf(mode_);
  if (!itemsOpen_) {
    itemsOpen_ = true;
    switch (shape.layout) {
      case Layout::Table:
      case Layout::Schedule: out_.put(tableHead(shape)); break;
      case Layout::Text: break;
      case Layout::Characters: out_.put("<div class=\"characters\">\n"); break;
    }
  }
  switch (shape.layout) {
    case Layout::Table: out_.put(tableRow(shape, item)); break;
    case Layout::Schedule: scheduleItem(item); break;
    case Layout::Text: out_.put(textItem(item)); break;
    case Layout::Characters: out_.put(characterItem(item)); break;
  }
}

void HtmlExport::openSection(const std::optional<OrganizerMode>& mode, const std::string& code) {
  const Shape& shape = shapeOf(mode);
  const std::string name = mode ? std::string(modeName(*mode)) : "other";
  out_.put("<section class=\"block " + name + "\">\n<h2>" + sectionHeading(shape, code) +
           "</h2>\n");
  sectionOpen_ = true;
  itemsOpen_ = false;
  mode_ = mode;
  heldOverflowed_ = false;
  contextYear_.reset();
}

// Held until the block ends, to be sorted; once the held rows pass
// kSortedScheduleBytes they are written, sorted, and the block's later rows
// follow as they come, after a note.
void HtmlExport::scheduleItem(const ExportItem& item) {
  const ScheduleReading reading = readScheduleDate(scheduleText(item), contextYear_);
  ScheduleRow row;
  if (const std::optional<ScheduleDate>& date = reading.date) {
    contextYear_ = date->year;
    row.when = {date->year, date->month, date->day, date->hour.value_or(-1),
                date->minute.value_or(-1)};
  }
  row.html = tableRow(shapeOf(mode_), item, dateCell(reading.date));
  if (heldOverflowed_) {
    out_.put(row.html);
    return;
  }
  heldBytes_ += row.html.size();
  held_.push_back(std::move(row));
  if (heldBytes_ <= kSortedScheduleBytes) return;
  writeHeldRows();
  heldOverflowed_ = true;
  out_.put("<tr><td colspan=\"3\" class=\"note\">（ここから後の項目は、多すぎて並べ替えず、項目の順に）"
           "</td></tr>\n");
}

// By date, an item without a time first on its day; items without a date
// last; each kind in the items' order.
void HtmlExport::writeHeldRows() {
  std::stable_sort(held_.begin(), held_.end(), [](const ScheduleRow& a, const ScheduleRow& b) {
    return a.when && (!b.when || *a.when < *b.when);
  });
  for (const ScheduleRow& row : held_) out_.put(row.html);
  held_.clear();
  heldBytes_ = 0;
}

void HtmlExport::closeSection() {
  if (!sectionOpen_) return;
  if (!itemsOpen_) {
    out_.put("<p class=\"note\">（項目はありません）</p>\n");
  } else {
    switch (shapeOf(mode_).layout) {
      case Layout::Schedule: writeHeldRows(); [[fallthrough]];
      case Layout::Table: out_.put("</tbody>\n</table>\n"); break;
      case Layout::Text: break;
      case Layout::Characters: out_.put("</div>\n"); break;
    }
  }
  out_.put("</section>\n");
  sectionOpen_ = false;
  itemsOpen_ = false;
}

}  // namespace velna::tools
