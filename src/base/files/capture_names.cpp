#include "base/files/capture_names.h"

#include <algorithm>

namespace velna {

namespace {

constexpr std::string_view kCaptureExtension = ".VEL";
constexpr std::string_view kListingExtension = ".MON";

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

char upper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// ".MON" with each letter in the case of the capture extension's letter.
std::string listingExtensionLike(std::string_view captureExtension) {
  std::string extension(kListingExtension);
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (isLower(captureExtension[i])) extension[i] = static_cast<char>(extension[i] - 'A' + 'a');
  }
  return extension;
}

}  // namespace

CaptureNames typedCaptureNames(const std::string& name) {
  return {name + std::string(kCaptureExtension), name + std::string(kListingExtension)};
}

bool hasCaptureExtension(std::string_view path) {
  if (path.size() < kCaptureExtension.size()) return false;
  const std::string_view tail = path.substr(path.size() - kCaptureExtension.size());
  return std::equal(tail.begin(), tail.end(), kCaptureExtension.begin(),
                    [](char a, char b) { return upper(a) == b; });
}

std::optional<CaptureNames> namesOfCapture(const std::string& path) {
  if (path.size() <= kCaptureExtension.size() || !hasCaptureExtension(path)) return std::nullopt;
  const std::string stem = path.substr(0, path.size() - kCaptureExtension.size());
  if (stem.back() == '/') return std::nullopt;
  return CaptureNames{path, stem + listingExtensionLike(std::string_view(path).substr(stem.size()))};
}

CaptureNames givenCaptureNames(const std::string& name) {
  return namesOfCapture(name).value_or(typedCaptureNames(name));
}

}  // namespace velna
