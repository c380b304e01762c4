#include "base/text/messages.h"

#include <vector>

#include "base/text/text_codec.h"

namespace velna {

std::string trLocal(std::string_view english) { return TextCodec::forLocale().toOutside(tr(english)); }

std::string trnLocal(std::string_view singular, std::string_view plural, unsigned long count) {
  return TextCodec::forLocale().toOutside(trn(singular, plural, count));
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
