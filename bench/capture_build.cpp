// Throughput and peak memory of `velna-capture build` of the JSON that
// `velna-capture export --format json` writes for generated captures (20 MB
// unless sizes are given), side by side with Python's json.load of the same
// file and `cat` reading it, in the same run. Every program runs as a child,
// so that its peak resident size is its own; MB/s is megabytes of JSON per
// second for every row, and "x python" is the row's speed over json.load's.
//
//   build/bin/velna-bench-capture_build [SIZE_MB...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using velna::bench::generate;
using velna::bench::Run;
using velna::bench::runChild;

// The same bytes in both files.
bool sameFiles(const std::filesystem::path& first, const std::filesystem::path& second) {
  std::ifstream a(first, std::ios::binary);
  std::ifstream b(second, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(a), {}) ==
         std::string(std::istreambuf_iterator<char>(b), {});
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20};
  const std::filesystem::path tool =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velna-capture";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velna-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  std::printf("%-12s %-6s %10s %10s %10s %8s %9s %8s\n", "command", "size", "json bytes", "wall s",
              "cpu s", "MB/s", "x python", "peak KB");
  int status = 0;
  for (int megabytes : sizes) {
    const std::filesystem::path capture = generate(dir, megabytes);
    const std::filesystem::path json = dir / "bench.json";
    const std::filesystem::path rebuilt = dir / "rebuilt.VEL";
    const Run exported = runChild({tool.string(), "export", capture.string(), "--format", "json",
                                   "-o", json.string()});
    if (exported.status != 0) {
      std::fprintf(stderr, "the export of the %d MB capture failed\n", megabytes);
      return 1;
    }
    const auto bytes = std::filesystem::file_size(json);
    const std::vector<std::pair<std::string, std::vector<std::string>>> all = {
        {"python-json",
         {"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", json.string()}},
        {"build", {tool.string(), "build", json.string(), "-o", rebuilt.string()}},
        {"cat", {"cat", json.string()}},
    };
    double python = 0;
    for (const auto& [name, command] : all) {
      const Run run = runChild(command);
      const double megabytesPerSecond = static_cast<double>(bytes) / 1e6 / run.seconds;
      if (name == "python-json") python = megabytesPerSecond;
      std::printf("%-12s %4dMB %10llu %10.3f %10.3f %8.1f %9.2f %8ld%s\n", name.c_str(), megabytes,
                  static_cast<unsigned long long>(bytes), run.seconds, run.cpuSeconds,
                  megabytesPerSecond, python > 0 ? megabytesPerSecond / python : 0.0,
                  run.peakKilobytes, run.status == 0 ? "" : "  (exit status not 0)");
    }
    if (!sameFiles(capture, rebuilt)) {
      std::printf("build of the export is not the capture\n");
      status = 1;
    }
    std::filesystem::remove(capture);
    std::filesystem::remove(json);
    std::filesystem::remove(rebuilt);
  }
  std::filesystem::remove_all(dir);
  return status;
}
