// The names of a backup's two files: the capture NAME.VEL and its listing
// NAME.MON. The one place where a name becomes those two; the programs
// differ only in which of the two rules below they apply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna {

struct CaptureNames {
  std::string capture;  // NAME.VEL
  std::string listing;  // NAME.MON
};

// The menu's rule: the name as typed, followed by ".VEL" and ".MON", whatever
// it ends in ("low.vel" gives low.vel.VEL and low.vel.MON).
[[nodiscard]] CaptureNames typedCaptureNames(const std::string& name);

// Whether `path` ends in ".VEL" in any case (".vel", ".Vel", ...). Right for
// Shift-JIS names as well: "." is never the second byte of a character.
[[nodiscard]] bool hasCaptureExtension(std::string_view path);

// The names of the capture `path` itself: `path`, when it ends in ".VEL" in
// any case after a name of at least one character (not after "/": "x/.VEL"
// names a hidden file, not a capture), and the listing beside it with the
// extension ".MON" in the same case letter by letter (low.vel gives
// low.mon, Low.Vel Low.Mon, LOW.VEL LOW.MON). None for any other path.
[[nodiscard]] std::optional<CaptureNames> namesOfCapture(const std::string& path);

// The commands' rule (velna backup, velna restore): a name that names a
// capture itself (namesOfCapture) is taken so, any other name by the
// menu's rule ("low" gives low.VEL and low.MON, "x.vel.VEL" x.vel.VEL and
// x.vel.MON).
[[nodiscard]] CaptureNames givenCaptureNames(const std::string& name);

}  // namespace velna
