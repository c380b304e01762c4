#include "base/text/codeset_converter.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "base/text/codeset_names.h"
#include "base/text/shift_jis.h"

namespace velna {

namespace {

constexpr UINT kCp932 = 932;
constexpr UINT kEucJp = 20932;
// A block converted in one go; only a block that fails is gone through
// character by character.
constexpr std::size_t kBlockSize = 4096;

// The code page of an iconv codeset name; 0 for one this converter does
// not know.
UINT codePageOf(const std::string& name) {
  const std::string r = reducedCodesetName(name);
  if (r == "UTF8") return CP_UTF8;
  if (r == "EUCJP") return kEucJp;
  if (isShiftJisName(r)) return kCp932;
  return 0;
}

struct CodePages {
  UINT to;
  UINT from;
};

// The length of the character that starts `text` by its form in `codePage`
// (REQUIRES: text not empty); a malformed one is then refused as a whole.
std::size_t unitLength(UINT codePage, std::string_view text) {
  const auto byte = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (codePage == kCp932) {
    if (sjis::isLeadByte(byte)) length = 2;
  } else if (codePage == CP_UTF8) {
    if (byte >= 0xC2 && byte <= 0xDF) length = 2;
    else if (byte >= 0xE0 && byte <= 0xEF) length = 3;
    else if (byte >= 0xF0 && byte <= 0xF4) length = 4;
  } else if (codePage == kEucJp) {
    if (byte == 0x8F) length = 3;
    else if (byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE)) length = 2;
  }
  return std::min(length, text.size());
}

// Where Windows' code page 932 and iconv's CP932 differ, iconv's answer:
// the characters of the other Japanese standards (JIS X 0208's wave dash,
// minus sign, double vertical line, the Latin-1 cent, pound, not and yen
// signs, the em dash and the overline) take the CP932 form of the
// character they stand for, and what Windows alone maps (U+0080 and the
// private-use U+F8F0-U+F8F3, from the bytes 80, A0, FD-FF) has none.
constexpr wchar_t kNoForm = 0xFFFF;  // a noncharacter: no code page has it
wchar_t cp932Form(wchar_t c) {
  switch (c) {
    case 0x00A2: return 0xFFE0;  // ¢ as ￠
    case 0x00A3: return 0xFFE1;  // £ as ￡
    case 0x00A5: return 0x005C;  // ¥ as the byte 5C
    case 0x00AC: return 0xFFE2;  // ¬ as ￢
    case 0x2014: return 0x2015;  // — as ―
    case 0x2016: return 0x2225;  // ‖ as ∥
    case 0x203E: return 0x007E;  // ‾ as the byte 7E
    case 0x2212: return 0xFF0D;  // − as －
    case 0x301C: return 0xFF5E;  // 〜 as ～
    case 0x0080:
    case 0xF8F0:
    case 0xF8F1:
    case 0xF8F2:
    case 0xF8F3: return kNoForm;
    default: return c;
  }
}

bool isPrivateUse(wchar_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// `in` (whole characters) decoded from `codePage` into `wide`; false when
// a character is not valid there.
bool decode(UINT codePage, std::string_view in, std::wstring& wide) {
  const int inSize = static_cast<int>(in.size());
  const int size = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inSize, nullptr, 0);
  if (size <= 0) return false;
  wide.resize(static_cast<std::size_t>(size));
  if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inSize, wide.data(), size) != size) {
    return false;
  }
  // Windows alone reads the byte 80 as U+0080 (no CP932 character of two
  // bytes gives it), and EUC-JP's user-defined rows as private-use
  // characters, which iconv's EUC-JP does not have.
  if (codePage == kCp932) return wide.find(wchar_t{0x0080}) == std::wstring::npos;
  if (codePage == kEucJp) return std::none_of(wide.begin(), wide.end(), isPrivateUse);
  return true;
}

// True when EUC-JP bytes hold only ASCII, JIS X 0208 (two bytes A1-FE)
// and half-width katakana (8E and one byte): Windows writes the characters
// of JIS X 0212 as a byte A1-FE and a byte below A1, which no EUC-JP reader
// takes (iconv writes them as 8F and two bytes).
bool plainEucJp(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) continue;
    if (pos + 1 >= bytes.size()) return false;
    const auto next = static_cast<unsigned char>(bytes[++pos]);
    if (byte == 0x8E ? next < 0xA1 || next > 0xDF : byte < 0xA1 || next < 0xA1 || next > 0xFE) return false;
  }
  return true;
}

// `wide` encoded in `codePage` and appended to `out`; false when a
// character has no form there (never a best-fit look-alike).
bool encode(UINT codePage, std::wstring& wide, std::string& out) {
  if (codePage == kCp932) {
    std::transform(wide.begin(), wide.end(), wide.begin(), cp932Form);
    if (wide.find(kNoForm) != std::wstring::npos) return false;
  }
  if (codePage == kEucJp && std::any_of(wide.begin(), wide.end(), isPrivateUse)) return false;
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* const used = utf8 ? nullptr : &usedDefault;
  const int wideSize = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(codePage, flags, wide.data(), wideSize, nullptr, 0, nullptr, used);
  if (size <= 0 || usedDefault) return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(size));
  if (::WideCharToMultiByte(codePage, flags, wide.data(), wideSize, out.data() + start, size, nullptr,
                            used) != size ||
      usedDefault || (codePage == kEucJp && !plainEucJp(std::string_view(out).substr(start)))) {
    out.resize(start);
    return false;
  }
  return true;
}

// Whole characters converted and appended to `out`; false (and `out` as it
// was) when one of them does not convert.
bool convertWhole(const CodePages& pages, std::string_view in, std::string& out) {
  if (in.empty()) return true;
  std::wstring wide;
  return decode(pages.from, in, wide) && encode(pages.to, wide, out);
}

// The end of the block that starts `in`: at most kBlockSize bytes, ending
// on a character's end.
std::size_t blockEnd(UINT codePage, std::string_view in) {
  std::size_t end = 0;
  while (end < in.size()) {
    const std::size_t length = unitLength(codePage, in.substr(end));
    if (end > 0 && end + length > kBlockSize) break;
    end += length;
  }
  return end;
}

const CodePages& pagesOf(void* cd) { return *static_cast<const CodePages*>(cd); }

}  // namespace

CodesetConverter::CodesetConverter(const std::string& to, const std::string& from) : cd_(nullptr) {
  const UINT toPage = codePageOf(to);
  const UINT fromPage = codePageOf(from);
  if (toPage != 0 && fromPage != 0) cd_ = new CodePages{toPage, fromPage};
}

CodesetConverter::~CodesetConverter() { delete static_cast<CodePages*>(cd_); }

bool CodesetConverter::ok() const { return cd_ != nullptr; }

std::size_t CodesetConverter::convert(std::string_view in, std::string& out) {
  if (!ok()) return 0;
  const CodePages& pages = pagesOf(cd_);
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::string_view rest = in.substr(pos);
    const std::size_t end = blockEnd(pages.from, rest);
    if (convertWhole(pages, rest.substr(0, end), out)) {
      pos += end;
      continue;
    }
    // One character of the block does not convert: those before it do.
    std::size_t done = 0;
    while (done < end) {
      const std::size_t length = unitLength(pages.from, rest.substr(done));
      if (!convertWhole(pages, rest.substr(done, length), out)) return pos + done;
      done += length;
    }
    pos += end;  // each character converted on its own
  }
  return pos;
}

std::optional<std::string> CodesetConverter::convertAll(std::string_view in) {
  std::string out;
  if (!ok() || convert(in, out) != in.size()) return std::nullopt;
  return out;
}

}  // namespace velna
