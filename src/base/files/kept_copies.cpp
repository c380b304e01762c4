/*
 * Works out the names under which files about to be replaced are kept. keptNamesFor lists the
 * directory of each final name, takes the highest number in use there through highestKeptNumber,
 * and passes the numbers to keptNames, which forms one name per file. Nothing is renamed here.
 */
#include "base/files/kept_copies.h"

#include <algorithm>
#include <charconv>

namespace velna {

namespace {

std::optional<unsigned long> numberOf(std::string_view digits) {
  // Refusing a leading zero also refuses "0" itself, which leaves 0 free to mean "no numbered
  // copy".
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for the type is refused through `error`, trailing characters as in "12x"
  // through `end`.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<KeptCopies> keptCopiesNamed(std::string_view word) {
  if (word == "numbered" || word == "t") return KeptCopies::Numbered;
  if (word == "existing" || word == "nil") return KeptCopies::Existing;
  if (word == "simple" || word == "never") return KeptCopies::Simple;
  return std::nullopt;
}

unsigned long highestKeptNumber(const std::vector<std::string>& names, std::string_view final) {
  const std::string prefix = std::string(final) + ".~";
  unsigned long highest = 0;
  for (const std::string& name : names) {
    if (name.size() <= prefix.size() + 1 || !name.starts_with(prefix) || !name.ends_with('~')) {
      continue;
    }
    // For "A.~7~" and the final "A" the prefix has 3 characters, so 5 - 3 - 1 = 1 digit is left.
    const std::string_view digits =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 1);
    if (const std::optional<unsigned long> number = numberOf(digits)) {
      highest = std::max(highest, *number);
    }
  }
  return highest;
}

std::vector<std::string> keptNames(const std::vector<std::string>& finals,
                                   const std::vector<unsigned long>& highest, KeptCopies control) {
  // max_element of an empty list must not be dereferenced, hence the 0. Highest numbers 3 and 0
  // give both files ~4~, also under Existing.
  const unsigned long top =
      highest.empty() ? 0 : *std::max_element(highest.begin(), highest.end());
  const bool numbered =
      control == KeptCopies::Numbered || (control == KeptCopies::Existing && top > 0);
  std::vector<std::string> names;
  for (const std::string& final : finals) {
    names.push_back(numbered ? final + ".~" + std::to_string(top + 1) + "~" : final + "~");
  }
  return names;
}

KeptNames keptNamesFor(FileSystem& files, const std::vector<std::string>& finals,
                       KeptCopies control) {
  std::vector<unsigned long> highest;
  for (const std::string& final : finals) {
    const Listed listed = files.namesBeside(final);
    // One unreadable directory ends the whole call, because a number chosen without it might
    // already be taken.
    if (listed.failure) return {{}, listed.failure};
    highest.push_back(highestKeptNumber(listed.names, final));
  }
  return {keptNames(finals, highest, control), std::nullopt};
}

}  // namespace velna
