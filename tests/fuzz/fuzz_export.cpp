// Arbitrary bytes as a capture through velna-capture export and back through
// build: the JSON form must give every capture back byte for byte, whatever
// it holds. The same bytes as a JSON document for build: refused or built,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/capture_build.h"
#include "capture/capture_export.h"
#include "support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velna;
  static StopRequests stops;  // one wake-up pipe for the whole run
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  testing::MemoryFileSystem files;
  files.put("C.VEL", bytes);
  const tools::ExportResult exported =
      tools::exportCapture(files, "C.VEL", "C.json", {tools::ExportFormat::Json, false}, stops);
  if (exported.failure) __builtin_trap();
  const tools::BuildResult built = tools::buildCapture(files, "C.json", "R.VEL");
  if (built.refusal || built.failure || files.content("R.VEL") != bytes) __builtin_trap();

  files.put("D.json", bytes);
  (void)tools::buildCapture(files, "D.json", "D.VEL");
  return 0;
}
