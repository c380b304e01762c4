/*
 * Breaks a long content line into pieces at whole UTF-8 characters while counting bytes, and
 * strips ASCII and ideographic blanks from both ends of a value.
 */
#include "capture/content_line_writer.h"

#include "base/text/shown_text.h"

namespace velna::tools {

namespace {

constexpr std::size_t kFoldAt = 75;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIdeographicSpace = "\u3000";

}  // namespace

std::string foldedContentLine(std::string_view line) {
  std::string out;
  if (line.size() <= kFoldAt) {
    // Nothing to fold.
    out.reserve(line.size() + kLineEnd.size());
    out += line;
    out += kLineEnd;
    return out;
  }
  std::size_t width = 0;
  while (!line.empty()) {
    std::size_t length = utf8Length(line);
    // A length of zero would leave `line` as long as it was and the loop would not end.
    if (length == 0) length = 1;
    if (width + length > kFoldAt) {
      out += kLineEnd;
      out += ' ';
      // The blank counts as well: of three-byte characters, 25 fill the first line (75 bytes) but
      // 24 fit on a later one (1 + 72).
      width = 1;
    }
    out += line.substr(0, length);
    width += length;
    line.remove_prefix(length);
  }
  return out + std::string(kLineEnd);
}

std::size_t blankAt(std::string_view text) {
  if (text.starts_with(' ')) return 1;
  if (text.starts_with(kIdeographicSpace)) return kIdeographicSpace.size();
  return 0;
}

std::string_view trimmedBlanks(std::string_view text) {
  while (const std::size_t blank = blankAt(text)) text.remove_prefix(blank);
  while (true) {
    if (text.ends_with(' ')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
    } else {
      return text;
    }
  }
}

}  // namespace velna::tools
