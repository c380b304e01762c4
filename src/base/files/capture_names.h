// The names of a backup's two files: the capture NAME.VEL and its listing
// NAME.MON. The one place where a name becomes those two; the programs
// differ only in which rule they ask for.
#pragma once

#include <string>
#include <string_view>

namespace velna {

struct CaptureNames {
  std::string capture;  // NAME.VEL
  std::string listing;  // NAME.MON
};

enum class NameRule {
  // The menu's: the name as typed, followed by ".VEL" and ".MON", whatever
  // it ends in ("low.vel" gives low.vel.VEL and low.vel.MON).
  AsTyped,
  // The commands' (velna backup, velna restore) and the tools': a name that
  // ends in ".VEL" in any case after a name of at least one character (not
  // after "/": "x/.VEL" names a hidden file) names the capture itself, and
  // its listing is beside it with ".MON" in the same case letter by letter
  // (low.vel gives low.mon, Low.Vel Low.Mon); any other name is taken as
  // typed ("low" gives low.VEL and low.MON, "x.vel.VEL" x.vel.VEL and
  // x.vel.MON). So a path names a capture itself exactly when its capture
  // name is the path.
  Given,
};

// The capture's and the listing's names that `name` gives by `rule`.
[[nodiscard]] CaptureNames backupFileNames(const std::string& name, NameRule rule);

// Whether `path` ends in ".VEL" in any case (".vel", ".Vel", ...). Right for
// Shift-JIS names as well: "." is never the second byte of a character.
[[nodiscard]] bool hasCaptureExtension(std::string_view path);

}  // namespace velna
