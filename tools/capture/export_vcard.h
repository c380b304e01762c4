// The vCard export (vCard 3.0, RFC 2426; UTF-8, CR LF, lines folded at 75
// bytes, no byte-order mark: importers take one for part of the first
// property): one card per item of the telephone and business-card blocks;
// the items of other blocks are left out. The mapping is a heuristic:
//   - the first double-byte field is the name: N splits it at its first
//     blank (ASCII or U+3000) into family and given name, a name without a
//     blank being the family name alone;
//   - FN is never empty: the name, else the reading, else the item's first
//     field, else its first number (then any field with text, then the block
//     and the item's number);
//   - the first reading field, half-width katakana made full-width, as
//     X-PHONETIC-LAST-NAME (up to its first blank) and X-PHONETIC-FIRST-NAME
//     (the rest);
//   - on a business card, the double-byte field after the name is the
//     company line: its first word ORG, its last (of two or more) TITLE, the
//     words between them ORG's units;
//   - in a single-byte field, words that are telephone numbers (digits,
//     '-', '(', ')', '+', perhaps after ℡, TEL or FAX, glued to it or not)
//     become TEL: TYPE=FAX after FAX, TYPE=CELL for a mobile number (070,
//     080, 090), otherwise TYPE=VOICE,HOME in the telephone book and
//     TYPE=VOICE,WORK on a business card; a word starting with 〒 the postal
//     code of an ADR, whose street is the double-byte field right after that
//     field, if there is one;
//   - every other field, and every single-byte field with a word that is
//     none of these, as a NOTE;
//   - a marked item gets CATEGORIES:マーク付.
// A card holds what the first kItemFields fields of its item give
// (export_items.h). Every field's text passes through escapedControls
// (output_files.h) before the mapping: the only control characters of the output are the CR LF that
// end and fold its lines, and it is valid UTF-8.
#pragma once

#include "capture/export_items.h"
#include "capture/export_writer.h"

namespace velna::tools {

// Half-width katakana and their sound marks as full-width katakana (a
// voiced or semi-voiced mark joined to the kana before it); everything else
// unchanged. UTF-8 in and out.
[[nodiscard]] std::string fullWidthKatakana(std::string_view text);

class VcardExport final : public ItemExport {
 public:
  explicit VcardExport(ExportWriter& out) : out_(out) {}

 protected:
  void item(const ExportItem& item) override;

 private:
  ExportWriter& out_;
};

}  // namespace velna::tools
