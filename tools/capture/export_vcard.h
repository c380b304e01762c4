// The vCard export (vCard 3.0, RFC 2426; UTF-8, CR LF, lines folded at 75
// bytes): one card per item of the telephone and business-card blocks; the
// items of other blocks are left out. The mapping is a heuristic:
//   - FN and N (as the family name) from the first double-byte field (FN
//     from the reading when there is none);
//   - the first reading field, half-width katakana made full-width, as
//     X-PHONETIC-LAST-NAME (up to its first blank) and X-PHONETIC-FIRST-NAME
//     (the rest);
//   - in a single-byte field, words that are telephone numbers (digits,
//     '-', '(', ')', '+', perhaps after ℡ or TEL) become TEL, after FAX
//     TEL;TYPE=FAX; a word starting with 〒 the postal code of an ADR, whose
//     street is the double-byte field right after that field, if there is one;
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
