// Arbitrary bytes as a JSON document through velna-capture build. What build
// accepts must come back whole: the capture exported as JSON and built
// again is the same capture, byte for byte, and it passes the check with
// no finding. What it refuses, it refuses
// with a message fit for a terminal: the line as the tool writes it holds
// no control character (C0, 7F, C1), no bidirectional control, only valid
// UTF-8, and stays short whatever the document holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/capture_check.h"
#include "capture/capture_build.h"
#include "capture/capture_export.h"
#include "base/text/shown_text.h"
#include "fuzz/fuzz_terminal.h"
#include "support/fakes.h"

namespace {

// Longer than any refusal of a short file name needs, shorter than any text
// a document could make it quote unbounded.
constexpr std::size_t kLongestRefusal = 1024;

// The first byte other than white space, after a byte-order mark if there is
// one, is '{': build reads a JSON document.
bool startsJson(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '{';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velna;
  static StopRequests stops;  // one wake-up pipe for the whole run
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Other bytes are the text format, which velna-fuzz-export reaches.
  if (!startsJson(bytes)) return 0;

  testing::MemoryFileSystem files;
  files.put("D.json", bytes);
  const tools::BuildResult built = tools::buildCapture(files, "D.json", "D.VEL");
  if (built.failure) __builtin_trap();  // files in memory do not fail
  if (built.refusal) {
    // As runBuild (tools/capture/commands.cpp) writes it, without its line end.
    const std::string line = "velna-capture: the text is refused (reading D.json:" +
                             std::to_string(built.refusal->line) + ": " + built.refusal->reason +
                             ")";
    if (!fuzz::quiet(line) || line.size() > kLongestRefusal) __builtin_trap();
    if (files.written("D.VEL")) __builtin_trap();  // created to hold the name, never written
    return 0;
  }

  const std::string capture = files.content("D.VEL");
  // What build writes passes the check whole.
  Opened<InputFile> written = files.openForReading("D.VEL");
  if (!written.file) __builtin_trap();
  const CheckSummary summary = checkCapture(*written.file, [](const CheckFinding&) {});
  if (summary.findings != 0) __builtin_trap();
  const tools::ExportResult exported =
      tools::exportCapture(files, "D.VEL", "E.json", {tools::ExportFormat::Json, false}, stops);
  if (exported.failure) __builtin_trap();
  const tools::BuildResult again = tools::buildCapture(files, "E.json", "E.VEL");
  if (again.refusal || again.failure || files.content("E.VEL") != capture) __builtin_trap();
  return 0;
}
