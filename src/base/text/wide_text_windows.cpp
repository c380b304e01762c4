#include "base/text/wide_text_windows.h"

#include <windows.h>

#include "base/text/text_codec.h"

namespace velna {

namespace {

// The codec converts through UTF-8; each thread keeps its own.
const TextCodec& utf8Codec() {
  thread_local const TextCodec codec = TextCodec::utf8();
  return codec;
}

std::optional<std::string> toUtf8(std::wstring_view wide, DWORD flags) {
  // The Windows call fails on a length of zero, which would turn empty text into an error.
  if (wide.empty()) return std::string();
  const int wideSize = static_cast<int>(wide.size());
  // The first call only measures. Since the length is passed explicitly, no terminator is counted
  // and embedded nulls survive.
  const int size = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_UTF8, flags, wide.data(), wideSize, out.data(), size, nullptr, nullptr) != size) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::wstring> toWide(std::string_view utf8, DWORD flags) {
  if (utf8.empty()) return std::wstring();
  const int inSize = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), inSize, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), inSize, out.data(), size) != size) return std::nullopt;
  return out;
}

}  // namespace

std::wstring wideFromShiftJis(std::string_view shiftJis) {
  return wideFromUtf8(utf8Codec().toOutside(shiftJis));
}

std::optional<std::string> shiftJisFromWide(std::wstring_view wide) {
  // The flag makes a lone surrogate fail here; without it the surrogate would become U+FFFD before
  // the codec saw it.
  const std::optional<std::string> utf8 = toUtf8(wide, WC_ERR_INVALID_CHARS);
  if (!utf8) return std::nullopt;
  return utf8Codec().toShiftJis(*utf8);
}

std::string utf8FromWide(std::wstring_view wide) { return toUtf8(wide, 0).value_or(std::string()); }

std::wstring wideFromUtf8(std::string_view utf8) { return toWide(utf8, 0).value_or(std::wstring()); }

std::optional<std::wstring> wideFromValidUtf8(std::string_view utf8) {
  return toWide(utf8, MB_ERR_INVALID_CHARS);
}

}  // namespace velna
