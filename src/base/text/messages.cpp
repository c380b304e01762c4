#include "base/text/messages.h"

#include <optional>
#include <vector>

#include "base/text/messages_lookup.h"
#include "base/text/text_codec.h"

namespace velna {

std::string tr(std::string_view english) {
  return translationOf(english).value_or(std::string(english));
}

std::string trn(std::string_view singular, std::string_view plural, unsigned long count) {
  if (std::optional<std::string> found = translationOf(singular, plural, count)) return *found;
  return std::string(count == 1 ? singular : plural);
}

// The source's own text is the locale's already (ASCII, or the UTF-8 of a
// source file's Japanese word): only a translation is converted.
std::string trLocal(std::string_view english) {
  if (std::optional<std::string> found = translationOf(english)) {
    return TextCodec::forLocale().toOutside(*found);
  }
  return std::string(english);
}

std::string trnLocal(std::string_view singular, std::string_view plural, unsigned long count) {
  if (std::optional<std::string> found = translationOf(singular, plural, count)) {
    return TextCodec::forLocale().toOutside(*found);
  }
  return std::string(count == 1 ? singular : plural);
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  const std::vector<std::string_view> given(values);
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%' || i + 1 == pattern.size()) {
      text += c;
      continue;
    }
    const char next = pattern[i + 1];
    if (next == '%') {
      text += '%';
      ++i;
    } else if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < given.size()) {
      text += given[static_cast<std::size_t>(next - '1')];
      ++i;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace velna
