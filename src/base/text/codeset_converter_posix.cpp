/*
 * Runs a conversion through one iconv descriptor, which the constructor opens and the destructor
 * closes. convert() pushes the input through a fixed buffer and appends each part to the caller's
 * string; convertAll() accepts that string when the whole input was consumed. The descriptor
 * carries shift state, so two threads must not convert with one object at once.
 */
#include "base/text/codeset_converter.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace velna {

namespace {

iconv_t descriptor(void* cd) { return static_cast<iconv_t>(cd); }

// iconv_open reports failure as -1, not as null.
void* const kInvalid = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));

}  // namespace

CodesetConverter::CodesetConverter(const std::string& to, const std::string& from)
    : cd_(static_cast<void*>(::iconv_open(to.c_str(), from.c_str()))) {}

CodesetConverter::~CodesetConverter() {
  if (ok()) ::iconv_close(descriptor(cd_));
}

bool CodesetConverter::ok() const { return cd_ != kInvalid; }

std::size_t CodesetConverter::convert(std::string_view in, std::string& out) {
  if (!ok()) return 0;
  const iconv_t cd = descriptor(cd_);
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  std::array<char, 1024> buffer;
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    // E2BIG means only that the buffer is full: the next pass empties it and continues where inPtr
    // stands.
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) break;
  }
  // Back to the initial shift state, so the next call starts afresh.
  char* outPtr = buffer.data();
  std::size_t outLeft = buffer.size();
  ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer.data(), buffer.size() - outLeft);
  return in.size() - inLeft;
}

std::optional<std::string> CodesetConverter::convertAll(std::string_view in) {
  std::string out;
  if (!ok() || convert(in, out) != in.size()) return std::nullopt;
  return out;
}

}  // namespace velna
