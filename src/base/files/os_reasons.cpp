/*
 * Turns an error code into a reason and a failure kind, both looked up through osMeaning.
 */
#include "base/files/os_reasons.h"

namespace velna {

std::string osReason(int error) {
  const OsMeaning meaning = osMeaning(error);
  if (meaning.reason == nullptr) return "system error " + std::to_string(error);
  return meaning.reason;
}

FatalError osFailureKind(int error, MissingFile missing) {
  const FatalError kind = osMeaning(error).kind;
  // Only FileNotFound is adjusted; other kinds ignore `missing`.
  if (kind == FatalError::FileNotFound && missing == MissingFile::PathNotFound) return FatalError::PathNotFound;
  return kind;
}

}  // namespace velna
