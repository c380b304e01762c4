// Arbitrary bytes as a capture through every export of velna-capture: JSON,
// CSV (with and without the byte-order mark), vCard, and the dictionaries of
// Mozc, SKK and Anthy; the CSV and JSON of one block too. Whatever the
// capture holds, each output must be valid UTF-8 whose only control
// characters (00-1F, 7F, U+0080-U+009F) are its format's line ends: LF for
// JSON and the dictionaries, CR LF for CSV and vCard; and the TABs between
// Mozc's columns. No other format writes a TAB, so none is allowed there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/capture_export.h"
#include "support/fakes.h"

namespace {

// The length of the UTF-8 character at the start of `text`, worked out here
// rather than by the code under test; 0 when it is invalid (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut
// short).
std::size_t characterLength(std::string_view text, char32_t& point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(i) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// True when `text` is valid UTF-8 whose control characters are only line
// ends: CR LF pairs when `crLf`, else LF alone; and TABs when `tabs`.
bool cleanText(std::string_view text, bool crLf, bool tabs) {
  while (!text.empty()) {
    char32_t point = 0;
    const std::size_t length = characterLength(text, point);
    if (length == 0) return false;
    if (crLf && text.substr(0, 2) == "\r\n") {
      text.remove_prefix(2);
      continue;
    }
    const bool lineEnd = !crLf && point == '\n';
    if (tabs && point == '\t') {
      text.remove_prefix(1);
      continue;
    }
    if (!lineEnd && (point < 0x20 || (point >= 0x7F && point <= 0x9F))) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velna;
  static StopRequests stops;  // one wake-up pipe for the whole run
  struct Output {
    tools::ExportOptions options;
    bool crLf;
    bool tabs = false;
  };
  static const Output kOutputs[] = {
      {{tools::ExportFormat::Json, false}, false},
      {{tools::ExportFormat::Csv, false}, true},
      {{tools::ExportFormat::Csv, true}, true},
      {{tools::ExportFormat::Vcard, false}, true},
      {{tools::ExportFormat::Csv, false, OrganizerMode::Telephone}, true},
      {{tools::ExportFormat::Csv, true, OrganizerMode::Schedule}, true},
      {{tools::ExportFormat::Json, false, OrganizerMode::Memo}, false},
      {{tools::ExportFormat::Mozc, false}, false, true},
      {{tools::ExportFormat::Skk, false}, false},
      {{tools::ExportFormat::Anthy, false}, false},
  };

  testing::MemoryFileSystem files;
  files.put("C.VEL", std::string(reinterpret_cast<const char*>(data), size));
  for (const Output& output : kOutputs) {
    const tools::ExportResult exported =
        tools::exportCapture(files, "C.VEL", "OUT", output.options, stops);
    if (exported.failure) __builtin_trap();
    if (!cleanText(files.content("OUT"), output.crLf, output.tabs)) __builtin_trap();
  }
  return 0;
}
