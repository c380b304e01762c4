/*
 * Sorts the fields of one item into named CSV columns and spells the header name of each column.
 * ColumnChooser::next takes the fields one at a time in item order, decides by block mode, and
 * hands telephone and card fields to person, which judges single-byte text by its opening
 * characters. Choices depend on flags left by earlier fields, and the "first one seen" flags are
 * never reset, so each item needs a new chooser.
 */
#include "capture/export_columns.h"

namespace velna::tools {

namespace {

// Indexed by the enumerator's value, so the order must match Column exactly; a missing entry would
// compile as an empty name.
constexpr std::array<std::string_view, kColumnKinds> kNames{
    "date", "time",   "end time", "name",      "reading",     "company and title",
    "word", "code",   "pattern",  "telephone", "number",      "fax",
    "postal code",    "address",  "text",      "note",        "field"};

constexpr std::string_view kPostalSign = "〒";
constexpr std::string_view kTelephoneSign = "℡";

// The single-byte field's column by how its text begins, blanks skipped.
Column singleByteColumn(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  if (text.starts_with(kPostalSign)) return Column::PostalCode;
  if (text.starts_with(kTelephoneSign) || text.starts_with("TEL")) return Column::Telephone;
  if (text.starts_with("FAX")) return Column::Fax;
  // Text of blanks alone is empty by now; the check keeps front() off it, and it ends as a note.
  if (!text.empty() && ((text.front() >= '0' && text.front() <= '9') || text.front() == '(' ||
                        text.front() == '+')) {
    return Column::Number;
  }
  return Column::Note;
}

}  // namespace

std::string_view columnName(Column column) { return kNames[static_cast<std::size_t>(column)]; }

std::string columnName(Column column, std::size_t occurrence) {
  std::string name(columnName(column));
  // Occurrence 0 stays bare; occurrence 1 gives "number 2".
  if (occurrence > 0) name += " " + std::to_string(occurrence + 1);
  return name;
}

bool alwaysShown(std::optional<OrganizerMode> mode, Column column) {
  // Without a mode the comparison is false, so no column is forced.
  return mode == OrganizerMode::Schedule &&
         (column == Column::Date || column == Column::Time || column == Column::EndTime);
}

Column ColumnChooser::person(FieldKind kind, std::string_view text) {
  // Cleared by every field, whatever its kind, so a reading between postal code and street makes
  // the street a note or company.
  const bool afterPostal = afterPostal_;
  afterPostal_ = false;
  switch (kind) {
    case FieldKind::Kanji:
      // Tested before the postal flag: a first double-byte field is the name even right after a
      // postal code.
      if (!named_) {
        named_ = true;
        return Column::Name;
      }
      if (afterPostal) return Column::Address;
      if (mode_ == OrganizerMode::BusinessCards && !company_) {
        company_ = true;
        return Column::Company;
      }
      return Column::Note;
    case FieldKind::Reading:
      if (!read_) {
        read_ = true;
        return Column::Reading;
      }
      return Column::Note;
    case FieldKind::SingleByte: {
      const Column column = singleByteColumn(text);
      // A postal code stands before its street; so does a card's company
      // line before its postal code: none is taken after one.
      if (column == Column::PostalCode) {
        afterPostal_ = true;
        company_ = true;
      }
      return column;
    }
  }
  return Column::Note;
}

Column ColumnChooser::next(FieldKind kind, std::string_view text) {
  const std::size_t place = place_++;
  if (!mode_) return Column::Field;
  switch (*mode_) {
    case OrganizerMode::Telephone:
    case OrganizerMode::BusinessCards:
      return person(kind, text);
    case OrganizerMode::PrivateDictionary:
      if (kind == FieldKind::Reading && !read_) {
        read_ = true;
        return Column::Reading;
      }
      if (kind == FieldKind::Kanji && !word_) {
        word_ = true;
        return Column::Word;
      }
      return Column::Note;
    case OrganizerMode::Memo:
    case OrganizerMode::Schedule:
      return Column::Text;
    case OrganizerMode::UserCharacters:
      if (place == 0) return Column::Code;
      if (place == 1) return Column::Pattern;
      return Column::Note;
    case OrganizerMode::Calendar:
      return Column::Field;
  }
  return Column::Field;
}

}  // namespace velna::tools
