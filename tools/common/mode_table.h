// The organizer's seven blocks as the tools name them: the text format's
// block name and the mode (whose code is modeCodeOf of backup/mode_records.h).
#pragma once

#include <array>
#include <string_view>

#include "backup/mode_records.h"

namespace velna::tools {

struct ModeEntry {
  std::string_view name;  // [telephone] ... in the text format
  OrganizerMode mode;
};

// In the order of OrganizerMode.
inline constexpr std::array<ModeEntry, 7> kModeTable = {{
    {"telephone", OrganizerMode::Telephone},
    {"memo", OrganizerMode::Memo},
    {"dictionary", OrganizerMode::PrivateDictionary},
    {"usercharacters", OrganizerMode::UserCharacters},
    {"schedule", OrganizerMode::Schedule},
    {"cards", OrganizerMode::BusinessCards},
    {"calendar", OrganizerMode::Calendar},
}};

}  // namespace velna::tools
