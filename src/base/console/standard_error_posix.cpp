// Standard error on POSIX systems: the terminal takes the bytes as they are.
#include <cstdio>

#include "base/console/standard_error.h"

namespace velna {

void writeStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

StandardErrorMode::StandardErrorMode() = default;
StandardErrorMode::~StandardErrorMode() = default;

}  // namespace velna
