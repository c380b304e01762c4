// The organizer's seven blocks as the tools name them: the text format's
// block name, the mode code as a mode record carries it, and the mode.
#pragma once

#include <array>
#include <string_view>

#include "backup/mode_records.h"

namespace velna::tools {

struct ModeEntry {
  std::string_view name;  // [telephone] ... in the text format
  std::string_view code;  // the mode record's data token, matched exactly
  OrganizerMode mode;
};

// In the order of OrganizerMode.
inline constexpr std::array<ModeEntry, 7> kModeTable = {{
    {"telephone", "00", OrganizerMode::Telephone},
    {"memo", "10", OrganizerMode::Memo},
    {"dictionary", "20", OrganizerMode::PrivateDictionary},
    {"usercharacters", "30", OrganizerMode::UserCharacters},
    {"schedule", "40", OrganizerMode::Schedule},
    {"cards", "50", OrganizerMode::BusinessCards},
    {"calendar", "80", OrganizerMode::Calendar},
}};

}  // namespace velna::tools
