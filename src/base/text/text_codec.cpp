#include "base/text/text_codec.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "base/text/codeset_converter.h"
#include "base/console/console_sjis.h"

namespace velna {

namespace {

constexpr const char* kInside = "CP932";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// A codeset name reduced for comparison: upper case, no '-' or '_'.
std::string reduced(std::string_view name) {
  std::string result;
  for (const char c : name) {
    if (c != '-' && c != '_') result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return result;
}

bool isShiftJisName(const std::string& name) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "CSSHIFTJIS", "IBM943", "CSWINDOWS31J"};
  return std::find(kNames.begin(), kNames.end(), reduced(name)) != kNames.end();
}

bool countsAsUtf8(const std::string& name) {
  const std::string r = reduced(name);
  return r.empty() || r == "UTF8" || r == "ANSIX3.41968" || r == "ASCII" || r == "USASCII" ||
         r == "POSIX" || r == "C";
}

}  // namespace

struct TextCodec::Converters {
  explicit Converters(const std::string& codeset) : toOutside(codeset, kInside), toInside(kInside, codeset) {}
  CodesetConverter toOutside;
  CodesetConverter toInside;
};

TextCodec::TextCodec(bool passThrough, std::string codeset)
    : passThrough_(passThrough),
      codeset_(std::move(codeset)),
      converters_(passThrough_ ? nullptr : std::make_shared<Converters>(codeset_)) {}

std::string TextCodec::converterFor(const std::string& localeCodeset) {
  // Plain EUC-JP knows only the JIS forms: CP932's － ～ ∥ ￢ ￠ and its
  // extra characters would become "?". Its Microsoft variant holds them all.
  if (reduced(localeCodeset) == "EUCJP" && CodesetConverter("EUC-JP-MS", kInside).ok()) {
    return "EUC-JP-MS";
  }
  return localeCodeset;
}

TextCodec TextCodec::forLocale() {
  const char* name = ::nl_langinfo(CODESET);
  const std::string codeset = converterFor(name == nullptr ? "" : name);
  if (isShiftJisName(codeset)) return shiftJis();
  if (countsAsUtf8(codeset)) return utf8();
  if (!CodesetConverter(codeset, kInside).ok() || !CodesetConverter(kInside, codeset).ok()) {
    return utf8();
  }
  return TextCodec(false, codeset);
}

TextCodec TextCodec::utf8() { return TextCodec(false, "UTF-8"); }

TextCodec TextCodec::shiftJis() { return TextCodec(true, kInside); }

TextCodec TextCodec::forCodeset(std::string codeset) {
  return TextCodec(false, std::move(codeset));
}

bool TextCodec::available() const {
  return passThrough_ || (converters_->toOutside.ok() && converters_->toInside.ok());
}

std::string TextCodec::toOutside(std::string_view shiftJis) const {
  if (passThrough_) return std::string(shiftJis);
  CodesetConverter& converter = converters_->toOutside;
  std::string out;
  if (!converter.ok()) return out;
  const std::string_view replacement = utf8Outside() ? kReplacementUtf8 : "?";
  std::size_t pos = 0;
  while (pos < shiftJis.size()) {
    pos += converter.convert(shiftJis.substr(pos), out);
    if (pos < shiftJis.size()) {
      out += replacement;
      pos += sjis::unitLength(shiftJis, pos);
    }
  }
  return out;
}

std::optional<std::string> TextCodec::toShiftJis(std::string_view outside) const {
  if (passThrough_) return std::string(outside);
  return converters_->toInside.convertAll(outside);
}

}  // namespace velna
