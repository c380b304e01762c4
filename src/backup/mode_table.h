// The organizer's seven blocks, one row each: the code its mode record
// carries, the name the tools give it (the text format's [telephone], the
// exports' block), and what a backup shows when it opens: the listing's
// heading and the screen's note.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/text/texts.h"

namespace velna {

enum class OrganizerMode {
  Telephone,
  Memo,
  PrivateDictionary,
  UserCharacters,
  Schedule,
  BusinessCards,
  Calendar,
};

struct ModeRow {
  std::string_view code;
  OrganizerMode mode;
  std::string_view name;
  std::string_view heading;  // the listing's line after the block start; may be empty
  std::string_view note;     // a screen line; may be empty
  bool completesBackup;      // the block the organizer sends last: its mode record ends the backup
};

// Looked up in this order, by exact text.
inline constexpr std::array<ModeRow, 7> kModeTable{{
    {"00", OrganizerMode::Telephone, "telephone", texts::kTelephoneHeading, "", false},
    {"10", OrganizerMode::Memo, "memo", texts::kMemoHeading, "", false},
    {"20", OrganizerMode::PrivateDictionary, "dictionary", texts::kPrivateDictionaryHeading, "", false},
    {"30", OrganizerMode::UserCharacters, "usercharacters", texts::kUserCharactersHeading, "", false},
    {"40", OrganizerMode::Schedule, "schedule", texts::kScheduleHeading, texts::kScheduleNote, false},
    {"50", OrganizerMode::BusinessCards, "cards", texts::kBusinessCardsHeading, "", false},
    {"80", OrganizerMode::Calendar, "calendar", "", texts::kCalendarNote, true},
}};

// The row of a mode code, matched exactly ("00" ... "80", never "8" or
// "080"); null for any other text.
[[nodiscard]] const ModeRow* modeRowOf(std::string_view code);
// The row of a block's name as the tools write it, matched exactly
// ("telephone", not "Telephone"); null for any other text.
[[nodiscard]] const ModeRow* modeRowNamed(std::string_view name);

// The mode a mode code names, as modeRowOf matches it.
[[nodiscard]] std::optional<OrganizerMode> organizerModeOf(std::string_view code);
// The mode code of a mode, as a mode record carries it.
[[nodiscard]] std::string_view modeCodeOf(OrganizerMode mode);
// The name the tools give a mode's block.
[[nodiscard]] std::string_view modeName(OrganizerMode mode);

// True for the value of a mode code outside the table that ends the backup
// with a mode error (the ranges of wire.h: 60 to 7F, and 90 and above).
[[nodiscard]] bool isModeErrorCode(int value);

}  // namespace velna
