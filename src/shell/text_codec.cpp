/*
 * Converts text between the CP932 used inside the program and the codeset outside, with one iconv
 * descriptor for each direction. The static functions choose the codeset; when the outside is
 * Shift_JIS too, no descriptors are opened and bytes are copied as they are. Going out, a
 * character that cannot be converted is replaced; coming in, it makes the whole conversion fail.
 * The const methods still change the state of a descriptor, so two threads must not convert
 * through the same one at once.
 */
#include "shell/text_codec.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "shell/console/console_sjis.h"

namespace velna {

namespace {

constexpr const char* kInside = "CP932";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// One conversion descriptor, closed when it goes out of scope.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // iconv_open reports a failure as -1, not as null; such a value must not reach iconv_close.
  [[nodiscard]] bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as it can, appending to `out`, from the initial
  // state. Returns the number of bytes of `in` consumed; fewer than all
  // means the character at that point could not be converted (or was cut
  // off).
  std::size_t convert(std::string_view in, std::string& out) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const pointer but does not write to the input.
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::array<char, 1024> buffer;
    while (inLeft > 0) {
      char* outPtr = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t result = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer.data(), buffer.size() - outLeft);
      // E2BIG only means the 1024 bytes of `buffer` are used up: they have been appended, so the
      // loop goes on with an empty buffer. Other errors leave inPtr at the character that stopped
      // the conversion.
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    // Back to the initial shift state, so the next call starts afresh.
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    return in.size() - inLeft;
  }

 private:
  iconv_t cd_;
};

// A codeset name reduced for comparison: upper case, no '-' or '_'.
std::string reduced(std::string_view name) {
  std::string result;
  for (const char c : name) {
    // The cast keeps a byte above 0x7F from reaching toupper as a negative value, which is
    // undefined.
    if (c != '-' && c != '_') result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return result;
}

bool isShiftJisName(const std::string& name) {
  // These must stand in reduced form to match: "Shift_JIS" and "shift-jis" both arrive as
  // "SHIFTJIS".
  static constexpr std::array<std::string_view, 8> kNames = {
      "SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "CSSHIFTJIS", "IBM943", "CSWINDOWS31J"};
  return std::find(kNames.begin(), kNames.end(), reduced(name)) != kNames.end();
}

bool countsAsUtf8(const std::string& name) {
  const std::string r = reduced(name);
  // The plain ASCII locales count as UTF-8, as does a missing name. "ANSI_X3.4-1968" is reduced to
  // "ANSIX3.41968".
  return r.empty() || r == "UTF8" || r == "ANSIX3.41968" || r == "ASCII" || r == "USASCII" ||
         r == "POSIX" || r == "C";
}

}  // namespace

struct TextCodec::Converters {
  explicit Converters(const std::string& codeset) : toOutside(codeset, kInside), toInside(kInside, codeset) {}
  Converter toOutside;
  Converter toInside;
};

// The converters are built from the member codeset_, as the parameter has been moved from by then;
// the class must therefore declare passThrough_ and codeset_ before converters_.
TextCodec::TextCodec(bool passThrough, std::string codeset)
    : passThrough_(passThrough),
      codeset_(std::move(codeset)),
      converters_(passThrough_ ? nullptr : std::make_shared<Converters>(codeset_)) {}

TextCodec TextCodec::forLocale() {
  const char* name = ::nl_langinfo(CODESET);
  const std::string codeset = name == nullptr ? "" : name;
  if (isShiftJisName(codeset)) return shiftJis();
  if (countsAsUtf8(codeset)) return utf8();
  // Opens and closes a descriptor each way as a trial; a codeset iconv does not know in both
  // directions falls back to UTF-8.
  if (!Converter(codeset, kInside).ok() || !Converter(kInside, codeset).ok()) return utf8();
  return TextCodec(false, codeset);
}

TextCodec TextCodec::utf8() { return TextCodec(false, "UTF-8"); }

TextCodec TextCodec::shiftJis() { return TextCodec(true, kInside); }

// Unlike forLocale this has no fallback: an unknown codeset gives a codec whose available() is
// false.
TextCodec TextCodec::forCodeset(std::string codeset) {
  return TextCodec(false, std::move(codeset));
}

bool TextCodec::available() const {
  return passThrough_ || (converters_->toOutside.ok() && converters_->toInside.ok());
}

std::string TextCodec::toOutside(std::string_view shiftJis) const {
  if (passThrough_) return std::string(shiftJis);
  Converter& converter = converters_->toOutside;
  std::string out;
  if (!converter.ok()) return out;
  const std::string_view replacement = utf8Outside() ? kReplacementUtf8 : "?";
  std::size_t pos = 0;
  while (pos < shiftJis.size()) {
    pos += converter.convert(shiftJis.substr(pos), out);
    // convert stopped at a character it cannot express: one replacement stands for it and the next
    // round starts behind it. convert has already returned to the initial shift state, so the
    // replacement can be appended directly. With one bad single-byte unit at 1 of 3 bytes, pos
    // goes 1, 2, 3.
    if (pos < shiftJis.size()) {
      out += replacement;
      pos += sjis::unitLength(shiftJis, pos);
    }
  }
  return out;
}

std::optional<std::string> TextCodec::toShiftJis(std::string_view outside) const {
  if (passThrough_) return std::string(outside);
  Converter& converter = converters_->toInside;
  std::string out;
  // All or nothing: a character that is invalid or cut off at the end gives nullopt, and the part
  // already converted is dropped.
  if (!converter.ok() || converter.convert(outside, out) != outside.size()) return std::nullopt;
  return out;
}

}  // namespace velna
