// Items read from other programs' files (vCard, iCalendar) on their way into
// a capture: each its block and its fields, written out as the text format
// (common/record_text.h) so that the build encodes them as it encodes a
// text. What the organizer cannot hold is left out and said, never refused:
// fitField keeps of a field what has an organizer code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/mode_table.h"
#include "capture/content_lines.h"
#include "capture/export_items.h"
#include "common/record_text.h"

namespace velna::tools {

// The fields an imported item keeps; what is beyond is left out.
inline constexpr std::size_t kImportedFields = 64;

struct ImportedItem {
  OrganizerMode mode = OrganizerMode::Telephone;
  std::vector<ItemField> fields;  // UTF-8, every character with an organizer code
  bool marked = false;
  int line = 0;  // where it starts in the file read
};

// What a file gave: its items in order, or the line that refuses it (one
// that breaks the grammar, a component left open).
struct ImportRead {
  std::vector<ImportedItem> items;
  std::optional<EncodeError> refusal;
};

// A note on what was left out, its line in the file read and its text
// ("card 2 (佐藤花子): PHOTO left out").
using ImportNote = std::function<void(int line, const std::string& text)>;

struct ImportedText {
  std::string text;
  std::vector<char32_t> leftOut;  // the characters without an organizer code, in order
  bool cut = false;               // the rest did not fit in a record
};

// `text` as a field of `kind` holds it: each character fitted as a typed
// text's is (fitText, common/text_fitting.h: full-width ASCII to ASCII,
// kana to half-width katakana in a reading field, ...), line breaks and
// tabs as blanks; then every character without an organizer code is left
// out, and what passes the 255 bytes of a record cut.
[[nodiscard]] ImportedText fitField(FieldKind kind, std::string_view text);

// Adds the field `text` of `kind` to `item`, as fitField gives it, unless
// nothing of it is left; what is left out goes to `note`, at `line`, as
// "WHAT: ..." after `who`. False when the item holds kImportedFields already.
bool addField(ImportedItem& item, FieldKind kind, std::string_view text, std::string_view what,
              const std::string& who, int line, const ImportNote& note);

// The items as the text format: each block that has items, in the
// organizer's order (kModeTable), its items in the order read, then
// "finish". `lines` gets, for each line of the text, the line of the file
// read it comes from.
[[nodiscard]] std::string itemsText(const std::vector<ImportedItem>& items,
                                    std::vector<int>& lines);

// The content lines one component of a file read (a card, an event) may
// hold; a longer one is refused.
inline constexpr std::size_t kComponentLines = 4096;

// The refusal of a file whose content lines break their grammar, at the
// line where `reader` stopped, in its words.
[[nodiscard]] EncodeError grammarRefusal(const ContentLineReader& reader);

// Adds `line` to the open `component` (its first line the one that began
// it), the component named `what` ("card", "event"); when it holds
// kComponentLines already, leaves `line` as it is and gives the refusal
// "the card of line 3 holds more than 4096 lines" at `line`.
[[nodiscard]] std::optional<EncodeError> addComponentLine(std::vector<ContentLine>& component,
                                                          ContentLine&& line,
                                                          std::string_view what);

// "U+1F600" and the character where it shows as itself: "U+00E9 'é'".
[[nodiscard]] std::string describeCharacter(char32_t character);

}  // namespace velna::tools
