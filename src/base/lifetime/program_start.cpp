/*
 * Builds the line a program prints when its codec cannot convert, and gives nothing when it can.
 */
#include "base/lifetime/program_start.h"

namespace velna {

namespace {
// Follows the program's name directly: "velna" gives "velna: cannot convert text: ...".
constexpr std::string_view kMissingConverter =
    ": cannot convert text: iconv has no CP932 (Shift-JIS) converter; it is one of "
    "glibc's gconv modules, provided on Debian by the package libc6\n";
}  // namespace

std::optional<std::string> missingConverterLine(std::string_view program,
                                                const TextCodec& codec) {
  if (codec.available()) return std::nullopt;
  return std::string(program) + std::string(kMissingConverter);
}

}  // namespace velna
