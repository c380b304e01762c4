// UTF-8 text as its code points, decoded by the system (glibc's iconv on
// Linux, MultiByteToWideChar on Windows) rather than by the program, for
// tests that check the program's UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velna::testing {

struct Utf8Points {
  std::vector<char32_t> points;
  std::optional<std::string> fault;  // "not UTF-8 at byte N", or why it cannot be told
};

[[nodiscard]] Utf8Points utf8Points(std::string_view text);

}  // namespace velna::testing
