#include "base/text/text_codec.h"

#include "base/text/codeset_converter.h"
#include "base/text/codeset_names.h"
#include "base/text/shift_jis.h"

namespace velna {

namespace {

constexpr const char* kInside = "CP932";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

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
  if (reducedCodesetName(localeCodeset) == "EUCJP" && CodesetConverter("EUC-JP-MS", kInside).ok()) {
    return "EUC-JP-MS";
  }
  return localeCodeset;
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
  // Copies of a codec share this converter, and an iconv descriptor keeps state, so copies must
  // not convert on two threads at once.
  CodesetConverter& converter = converters_->toOutside;
  std::string out;
  // Without a working converter the result is empty, not a row of replacements; available() tells
  // the two cases apart.
  if (!converter.ok()) return out;
  const std::string_view replacement = utf8Outside() ? kReplacementUtf8 : "?";
  std::size_t pos = 0;
  while (pos < shiftJis.size()) {
    // convert() stops at the first unit it cannot convert. For 41 85 3F 42 it takes one byte, the
    // pair 85 3F becomes one replacement, and the next pass converts 42.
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
