// Arbitrary bytes as a capture through velna-capture export and back through
// build: the JSON form must give every capture back byte for byte, whatever
// it holds. The bytes go through twice: as they are, and with marked bytes
// stretched into runs near and past the bytes the export holds between
// records (export_events.h), which a short input never reaches alone. The
// same bytes as a JSON document for build: refused or built, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/capture_build.h"
#include "capture/capture_export.h"
#include "capture/export_events.h"
#include "support/fakes.h"

namespace {

constexpr char kStretch = '\xF5';
constexpr std::size_t kMostRuns = 8;

// The bytes with each F5 and the two bytes after it, L and C, made a run of
// kGapBytes - 128 + L bytes C, for the first kMostRuns of them.
std::string stretched(std::string_view bytes) {
  std::string out;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != kStretch || i + 2 >= bytes.size() || runs == kMostRuns) {
      out += bytes[i];
      continue;
    }
    const auto length = static_cast<unsigned char>(bytes[i + 1]);
    out.append(velna::tools::kGapBytes - 128 + length, bytes[i + 2]);
    i += 2;
    ++runs;
  }
  return out;
}

// Traps unless build (as written) of the capture's JSON export is the
// capture.
void roundTrip(const std::string& capture, const velna::StopRequests& stops) {
  using namespace velna;
  testing::MemoryFileSystem files;
  files.put("C.VEL", capture);
  const tools::ExportResult exported =
      tools::exportCapture(files, "C.VEL", "C.json", {tools::ExportFormat::Json, false}, stops);
  if (exported.failure) __builtin_trap();
  // Damaged or not, the capture comes back as written.
  tools::BuildOptions asWritten;
  asWritten.asWritten = true;
  const tools::BuildResult built = tools::buildCapture(files, "C.json", "R.VEL", asWritten);
  if (built.refusal || built.failure || files.content("R.VEL") != capture) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velna;
  static StopRequests stops;  // one wake-up pipe for the whole run
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  roundTrip(bytes, stops);
  if (bytes.find(kStretch) != std::string::npos) roundTrip(stretched(bytes), stops);

  testing::MemoryFileSystem files;
  files.put("D.json", bytes);
  (void)tools::buildCapture(files, "D.json", "D.VEL");
  return 0;
}
