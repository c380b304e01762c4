// The platform's side of the catalogue (messages.h): the translation of a
// message, or nothing when there is none (the catalogue not open, the
// message not in it). On Linux through gettext, on Windows from the table
// built into the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna {

// The translation of `english`, as Shift-JIS.
[[nodiscard]] std::optional<std::string> translationOf(std::string_view english);
// The translation of a counting message for `count`, as Shift-JIS.
[[nodiscard]] std::optional<std::string> translationOf(std::string_view singular,
                                                       std::string_view plural, unsigned long count);

}  // namespace velna
