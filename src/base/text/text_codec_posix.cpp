/*
 * Picks the codec from the codeset name the C library reports for the current locale.
 */
#include "base/text/text_codec.h"

#include <langinfo.h>

#include "base/text/codeset_converter.h"
#include "base/text/codeset_names.h"

namespace velna {

namespace {

constexpr const char* kInside = "CP932";

// Reduction drops hyphens and underscores but keeps dots, so "ANSI_X3.4-1968" is compared as
// "ANSIX3.41968".
bool countsAsUtf8(const std::string& name) {
  const std::string r = reducedCodesetName(name);
  return r.empty() || r == "UTF8" || r == "ANSIX3.41968" || r == "ASCII" || r == "USASCII" ||
         r == "POSIX" || r == "C";
}

}  // namespace

TextCodec TextCodec::forLocale() {
  const char* name = ::nl_langinfo(CODESET);
  const std::string codeset = converterFor(name == nullptr ? "" : name);
  if (isShiftJisName(codeset)) return shiftJis();
  if (countsAsUtf8(codeset)) return utf8();
  // These two converters only probe both directions; the codec returned below opens its own pair.
  if (!CodesetConverter(codeset, kInside).ok() || !CodesetConverter(kInside, codeset).ok()) {
    return utf8();
  }
  return TextCodec(false, codeset);
}

}  // namespace velna
