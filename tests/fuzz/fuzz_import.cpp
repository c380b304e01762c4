// Arbitrary bytes as a vCard or an iCalendar file (the first byte chooses)
// through velna-capture build, and what it builds added onto a capture.
// Build never fails on files in memory; what it refuses and what it notes
// as left out is said in lines fit for a terminal (no control character,
// no bidirectional control, valid UTF-8, short); what it writes is a whole
// capture, and so is that capture added onto another.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/capture_check.h"
#include "base/text/shown_text.h"
#include "capture/capture_build.h"
#include "capture/import_onto.h"
#include "common/tool_files.h"
#include "fuzz/fuzz_terminal.h"
#include "support/fakes.h"

namespace {

constexpr std::size_t kLongestLine = 1024;

bool quiet(std::string_view text) {
  return text.size() <= kLongestLine && velna::fuzz::quiet(text);
}

bool whole(const std::string& capture) {
  velna::tools::PrefixedInput input(capture, nullptr);
  return velna::checkCapture(input, [](const velna::CheckFinding&) {}).damage == 0;
}

// A capture with a telephone book and a business card, ended by the calendar.
constexpr std::string_view kOld =
    ":0100000200FD\r\n:040000003B33454405\r\n:00000001FF\r\n:0100000250AD\r\n"
    ":040000003A34462325\r\n:008000017F\r\n:01000002807D";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velna;
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  tools::BuildOptions options;
  options.from = data[0] & 1 ? tools::InputFormat::Icalendar : tools::InputFormat::Vcard;
  options.note = [](const std::string& note) {
    if (!quiet(note)) __builtin_trap();
  };
  testing::MemoryFileSystem files;
  files.put("I.txt", bytes);
  const tools::BuildResult built = tools::buildCapture(files, "I.txt", "I.VEL", options);
  if (built.failure) __builtin_trap();  // files in memory do not fail
  if (built.refusal) {
    if (!quiet(built.refusal->reason)) __builtin_trap();
    return 0;
  }
  const std::string capture = files.content("I.VEL");
  if (!whole(capture)) __builtin_trap();
  if (!whole(std::string(kOld))) __builtin_trap();
  const tools::OntoResult onto = tools::addOnto(kOld, capture);
  if (!whole(onto.capture)) __builtin_trap();
  return 0;
}
