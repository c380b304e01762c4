#include "memory.h"

#include <fstream>
#include <sstream>

#include "common/record_text.h"

namespace velna::organizer {

namespace {

bool isCapturePath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return suffix == ".VEL";
}

}  // namespace

LoadedMemory encodeText(std::string_view text, const std::string& name) {
  tools::RecordTextEncoder encoder;
  std::string bytes;
  const auto failed = [&](const tools::EncodeError& error) {
    return LoadedMemory{std::nullopt, name + ":" + std::to_string(error.line) + ": " + error.reason};
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (auto error = encoder.addLine(line, bytes)) return failed(*error);
  }
  if (auto error = encoder.finish(bytes)) return failed(*error);
  return {std::move(bytes), {}};
}

LoadedMemory loadMemory(const std::string& path) {
  if (path.empty()) return encodeText(kSampleText, "sample.txt");
  std::ifstream file(path, std::ios::binary);
  if (!file) return {std::nullopt, "cannot read " + path};
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return {std::nullopt, "cannot read " + path};
  if (isCapturePath(path)) return {content.str(), {}};
  return encodeText(content.str(), path);
}

}  // namespace velna::organizer
