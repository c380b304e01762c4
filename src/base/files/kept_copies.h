// Keeping the earlier file when a new one replaces it, as GNU cp --backup
// keeps it: FINAL.~N~ (numbered) or FINAL~ (simple). Files replaced
// together (a backup's capture and listing) are kept under one number, one
// more than the highest that either of them has already.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/file_system.h"

namespace velna {

enum class KeptCopies {
  Numbered,  // FINAL.~N~
  Existing,  // numbered where a numbered copy of one of the files is there, else simple
  Simple,    // FINAL~
};

// The control named `word`: "numbered", "existing" or "simple" (also GNU's
// "t", "nil" and "never"); nullopt for any other word.
[[nodiscard]] std::optional<KeptCopies> keptCopiesNamed(std::string_view word);

// The highest N of the names "FINAL.~N~" among `names` (N decimal digits
// only, without a leading zero); 0 when there is none. "TEL.VEL.~x~" or
// "TEL.VEL.~~" is no number.
[[nodiscard]] unsigned long highestKeptNumber(const std::vector<std::string>& names,
                                              std::string_view final);

// Where each of `finals` is kept, by `control` and the highest numbers
// (one per final, as highestKeptNumber found them): all numbered with one
// more than the highest of all, or all simple.
[[nodiscard]] std::vector<std::string> keptNames(const std::vector<std::string>& finals,
                                                 const std::vector<unsigned long>& highest,
                                                 KeptCopies control);

struct KeptNames {
  std::vector<std::string> names;  // one per final, in their order
  std::optional<FileFailure> failure;  // a directory that could not be read
};
// keptNames for `finals` over what their directories hold now
// (FileSystem::namesBeside).
[[nodiscard]] KeptNames keptNamesFor(FileSystem& files, const std::vector<std::string>& finals,
                                     KeptCopies control);

}  // namespace velna
