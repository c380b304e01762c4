// Throughput and peak memory of `velna-capture list` (and `check`, and
// `export` in each format) on generated captures of 10 MB and 100 MB, side
// by side with `iconv -f CP932 -t UTF-8` converting the listing that list
// wrote and `cat` reading the capture, in the same run. Runs every program as
// a child, so that its peak resident size is its own; the MB/s column is
// megabytes of capture per second for every row, so the rows compare
// directly.
//
//   build/bin/velna-bench-capture_list [--keep] [SIZE_MB...]
//
// --keep leaves the generated captures and the listing in the temporary
// folder it names at the end, to run a command on them again (under perf).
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
#include <string_view>
#include <vector>

#include "bench_support.h"

using velna::bench::generate;
using velna::bench::Run;
using velna::bench::runChild;

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--keep") {
      keep = true;
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {10, 100};
  const std::filesystem::path tool =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velna-capture";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velna-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  std::printf("%-12s %-6s %10s %10s %10s %8s %12s %8s\n", "command", "size", "bytes", "wall s",
              "cpu s", "MB/s", "s per 10 MB", "peak KB");
  for (int megabytes : sizes) {
    const std::filesystem::path capture = generate(dir, megabytes);
    const auto bytes = std::filesystem::file_size(capture);
    const std::string listing = (dir / "bench.MON").string();
    std::vector<std::pair<std::string, std::vector<std::string>>> all = {
        {"list", {tool.string(), "list", capture.string(), "-o", "/dev/null"}},
        {"list-file", {tool.string(), "list", capture.string(), "-o", listing}},
        {"iconv", {"iconv", "-f", "CP932", "-t", "UTF-8", listing}},
        {"cat", {"cat", capture.string()}},
        {"list-utf8", {tool.string(), "list", capture.string(), "--utf8", "-o", "/dev/null"}},
        {"check", {tool.string(), "check", capture.string()}},
    };
    for (const char* format : {"json", "csv", "vcard"}) {
      all.push_back({std::string("export-") + format,
                     {tool.string(), "export", capture.string(), "--format", format, "-o",
                      "/dev/null"}});
    }
    for (const auto& [name, command] : all) {
      const Run run = runChild(command);
      const double megabytesPerSecond = static_cast<double>(bytes) / 1e6 / run.seconds;
      std::printf("%-12s %4dMB %10llu %10.3f %10.3f %8.1f %12.3f %8ld%s\n", name.c_str(), megabytes,
                  static_cast<unsigned long long>(bytes), run.seconds, run.cpuSeconds,
                  megabytesPerSecond, run.seconds * 1e7 / static_cast<double>(bytes),
                  run.peakKilobytes, run.status == 0 ? "" : "  (exit status not 0)");
    }
    if (keep) continue;
    std::filesystem::remove(capture);
    std::filesystem::remove(listing);
  }
  if (keep) {
    std::printf("kept in %s\n", dir.c_str());
  } else {
    std::filesystem::remove_all(dir);
  }
  return 0;
}
