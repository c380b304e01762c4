// The HTML export: one self-contained HTML5 page (UTF-8, lang="ja", no
// scripts, no external resources) to look at and to print on A4. Each block
// of the capture is a section, in the capture's order: the telephone book
// and the business cards as tables of name, reading and their other fields,
// the dictionary as reading and word, the schedule by date (the date read
// from the item's fields as schedule_dates.h reads it, items of one date in
// their order, items without a date last) beside the fields as typed, memos
// as their fields' text, and the user-defined characters drawn as inline
// SVG, one square per set dot (userCharacterDots); an item that is no such
// character is shown as the hexadecimal bytes of its fields. A block
// outside the mode table lists its items' fields. A marked item has the
// class "marked" and a visible mark. Every text of the capture passes
// through escapedControls (output_files.h) and then htmlEscaped; the page
// holds no control character but LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/export_items.h"
#include "capture/export_writer.h"

namespace velna::tools {

// `text` as HTML character data or a quoted attribute value: & < > " ' as
// character references ("a<b" gives a&lt;b), everything else unchanged.
[[nodiscard]] std::string htmlEscaped(std::string_view text);

// The schedule rows a block holds to sort them, at most; past them the rest
// of the block follows in the items' order, after a note that says so.
inline constexpr std::size_t kSortedScheduleBytes = std::size_t{16} << 20;

// A user-defined character is 16 by 16 dots.
inline constexpr int kCharacterDots = 16;

// Its rows from the top; in a row, bit 15 is the leftmost dot.
using CharacterRows = std::array<std::uint16_t, kCharacterDots>;

// The dots of a user-defined character item as the organizer keeps one: two
// single-byte fields, the character's code ("01") and its pattern, 16 rows
// of two bytes written as 64 hexadecimal digits (either case), a row's
// first byte its left half, a byte's highest bit its leftmost dot ("8001"
// is a row with its two outer dots set). None for any other item.
[[nodiscard]] std::optional<CharacterRows> userCharacterDots(const ExportItem& item);

class HtmlExport final : public ItemExport {
 public:
  // Writes the page's head; `title` (the capture's name, any bytes) heads
  // the page. `out` must outlive the export.
  HtmlExport(ExportWriter& out, std::string_view title);
  void block(const ExportBlock& block) override;
  void damage(const ExportDamage& damage) override;
  // Hands over an unfinished item and ends the page; call it once, last.
  void finish();

 protected:
  void item(const ExportItem& item) override;

 private:
  // A schedule row, held until its block ends.
  struct ScheduleRow {
    std::optional<std::array<int, 5>> when;  // year, month, day, hour, minute (-1 none)
    std::string html;
  };

  void openSection(const std::optional<OrganizerMode>& mode, const std::string& code);
  void closeSection();
  void scheduleItem(const ExportItem& item);
  void writeHeldRows();

  ExportWriter& out_;
  bool sectionOpen_ = false;
  bool itemsOpen_ = false;  // the section's table or list has begun
  std::optional<OrganizerMode> mode_;
  std::vector<ScheduleRow> held_;
  std::size_t heldBytes_ = 0;
  bool heldOverflowed_ = false;     // the block's later rows go out unsorted
  std::optional<int> contextYear_;  // of the block's last item with a date
};

}  // namespace velna::tools
