/*
 * Turns one name into a capture name and a listing name, either by adding both extensions or by
 * recognising a name that already carries the capture's. Extensions are compared and recased byte
 * by byte for ASCII letters only, so the result does not depend on the locale.
 */
#include "base/files/capture_names.h"

#include <algorithm>
#include <optional>

namespace velna {

namespace {

constexpr std::string_view kCaptureExtension = ".VEL";
constexpr std::string_view kListingExtension = ".MON";

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

char upper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// ".MON" with each letter in the case of the capture extension's letter.
std::string listingExtensionLike(std::string_view captureExtension) {
  std::string extension(kListingExtension);
  // Relies on both extensions being four characters long. The dot is no lower-case letter and
  // stays: ".vEl" gives ".mOn".
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (isLower(captureExtension[i])) extension[i] = static_cast<char>(extension[i] - 'A' + 'a');
  }
  return extension;
}

CaptureNames typedNames(const std::string& name) {
  return {name + std::string(kCaptureExtension), name + std::string(kListingExtension)};
}

// The names of the capture `name` names itself, by the commands' rule; none
// when it names none.
std::optional<CaptureNames> namesOfCapture(const std::string& name) {
  // The strict length test leaves at least one character in the stem, which stem.back() below
  // needs; ".VEL" alone has four characters and is turned away here.
  if (name.size() <= kCaptureExtension.size() || !hasCaptureExtension(name)) return std::nullopt;
  const std::string stem = name.substr(0, name.size() - kCaptureExtension.size());
  if (stem.back() == '/') return std::nullopt;
  return CaptureNames{name, stem + listingExtensionLike(std::string_view(name).substr(stem.size()))};
}

}  // namespace

CaptureNames backupFileNames(const std::string& name, NameRule rule) {
  if (rule == NameRule::Given) {
    if (std::optional<CaptureNames> own = namesOfCapture(name)) return *std::move(own);
  }
  return typedNames(name);
}

bool hasCaptureExtension(std::string_view path) {
  if (path.size() < kCaptureExtension.size()) return false;
  const std::string_view tail = path.substr(path.size() - kCaptureExtension.size());
  // Only the path's side is folded to upper case, so kCaptureExtension itself must stay in
  // capitals to match.
  return std::equal(tail.begin(), tail.end(), kCaptureExtension.begin(),
                    [](char a, char b) { return upper(a) == b; });
}

}  // namespace velna
