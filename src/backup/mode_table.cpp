/*
 * Answers lookups by scanning kModeTable: by code or name for text from outside, where no match is
 * an ordinary result, and by mode through rowOf, which must return a row. Returned pointers refer
 * to the constant table itself.
 */
#include "backup/mode_table.h"

#include "link/wire.h"

namespace velna {

namespace {

// Every mode has its row.
const ModeRow& rowOf(OrganizerMode mode) {
  for (const ModeRow& row : kModeTable) {
    if (row.mode == mode) return row;
  }
  return kModeTable.front();
}

}  // namespace

const ModeRow* modeRowOf(std::string_view code) {
  for (const ModeRow& row : kModeTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const ModeRow* modeRowNamed(std::string_view name) {
  for (const ModeRow& row : kModeTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::optional<OrganizerMode> organizerModeOf(std::string_view code) {
  if (const ModeRow* row = modeRowOf(code)) return row->mode;
  return std::nullopt;
}

std::string_view modeCodeOf(OrganizerMode mode) { return rowOf(mode).code; }

std::string_view modeName(OrganizerMode mode) { return rowOf(mode).name; }

// Judges the number alone, without consulting the table; the last bound is exclusive, so 90 is an
// error but 80 isn't.
bool isModeErrorCode(int value) {
  return (value >= wire::kModeErrorFirst && value <= wire::kModeErrorLast) || value > wire::kModeErrorAbove;
}

}  // namespace velna
