// The named columns of one block's CSV (export --block): what each field of
// an item holds, told by the block, the field's kind, its place among the
// item's fields and how its text begins. How a column is chosen:
//   telephone, cards: the first double-byte field is "name", the first
//     reading "reading"; on a card the double-byte field after them, before
//     any postal code, is "company and title". A single-byte field that
//     begins with 〒 is "postal code", with ℡ or TEL "telephone", with FAX
//     "fax", with a digit, '(' or '+' (a number written bare, an extension
//     after it or not) "number"; any other single-byte field is "note". A
//     double-byte field right after a postal code is its "address"; any
//     other later double-byte or reading field is "note".
//   dictionary: the first reading is "reading", the first double-byte field
//     "word"; the rest "note".
//   memo: every field is "text".
//   usercharacters: the first field is "code", the second "pattern" (its
//     dots in hexadecimal); the rest "note".
//   schedule: every field is "text"; beside them "date", "time" and "end
//     time" (ISO 8601: 1997-04-08, 10:00) as read from the item's text
//     (schedule_dates.h), empty where no date is read.
//   calendar, a block outside the table: every field is "field".
// A column that several fields of one item take is repeated, numbered from
// the second ("number", "number 2", ...); a field's text goes whole into its
// cell, so nothing of an item is left out.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "backup/field_records.h"
#include "backup/mode_records.h"

namespace velna::tools {

// In the order the header shows them.
enum class Column {
  Date,
  Time,
  EndTime,
  Name,
  Reading,
  Company,
  Word,
  Code,
  Pattern,
  Telephone,
  Number,
  Fax,
  PostalCode,
  Address,
  Text,
  Note,
  Field,
};

inline constexpr std::size_t kColumnKinds = static_cast<std::size_t>(Column::Field) + 1;

// The header's name of a column ("postal code").
[[nodiscard]] std::string_view columnName(Column column);

// The header's name of a column's `occurrence` (from 0): "number",
// "number 2", ...
[[nodiscard]] std::string columnName(Column column, std::size_t occurrence);

// The columns of one item's fields, told a field at a time from the first.
class ColumnChooser {
 public:
  explicit ColumnChooser(std::optional<OrganizerMode> mode) : mode_(mode) {}
  // The column of the item's next field.
  [[nodiscard]] Column next(FieldKind kind, std::string_view text);

 private:
  Column person(FieldKind kind, std::string_view text);

  std::optional<OrganizerMode> mode_;
  std::size_t place_ = 0;
  bool named_ = false, read_ = false, company_ = false, afterPostal_ = false, word_ = false;
};

// True for the columns a block's rows carry whatever its fields
// (the schedule's date, time and end time).
[[nodiscard]] bool alwaysShown(std::optional<OrganizerMode> mode, Column column);

// The fields of each column an item gives, counted.
using ColumnCounts = std::array<std::size_t, kColumnKinds>;

}  // namespace velna::tools
