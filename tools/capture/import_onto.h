// The items of one capture added to the blocks of another (velna-capture
// build --onto OLD.VEL): each item of the new capture goes to the end of the
// old capture's block of its kind (its first one); a block the old capture
// lacks is added where the organizer's order (kModeTable) puts it, before
// the transfer end or the calendar. An item whose fields are, field for
// field, those of an item of that block already (the mark aside) is not
// added again. Every byte of the old capture stays as it is: the new
// records stand between its records, CR LF before each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna::tools {

struct OntoResult {
  std::string capture;
  long added = 0;
  long skipped = 0;
};

// `old` must be a whole capture (one that velna-capture check finds no
// damage in) and `added` one that build wrote; the mode records of `added`
// name blocks of the table.
[[nodiscard]] OntoResult addOnto(std::string_view old, std::string_view added);

}  // namespace velna::tools
