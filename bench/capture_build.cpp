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

#include "common/record_text.h"

extern char** environ;

namespace {

// One record and the line end the organizer sends after it.
std::string makeRecord(int attribute, int type, const std::vector<int>& data) {
  return velna::tools::buildRecord(attribute, type, data) + "\r\n";
}

// A telephone book of `megabytes` MB, as bench/capture_list.cpp makes it:
// items of a ten-kanji name, a reading and a number, every fifth one
// marked; then the transfer end.
std::filesystem::path generate(const std::filesystem::path& dir, int megabytes) {
  const std::filesystem::path path = dir / ("bench-" + std::to_string(megabytes) + "MB.VEL");
  std::ofstream out(path, std::ios::binary);
  out << makeRecord(0x00, 0x02, {0x00});
  const std::uint64_t target = static_cast<std::uint64_t>(megabytes) * 1000 * 1000;
  std::uint64_t written = 0;
  for (int item = 0; written < target; ++item) {
    std::vector<int> kanji, reading, single;
    for (int i = 0; i < 10; ++i) {
      kanji.push_back(0x30 + (item + i) % 0x1F);
      kanji.push_back(0x21 + (item * 7 + i) % 0x5E);
      reading.push_back(0xB1 + (item + i) % 0x2D);
    }
    for (char c : std::to_string(1000000 + item)) single.push_back(c);
    std::string records = makeRecord(0x00, 0x00, kanji) + makeRecord(0x80, 0x00, reading) +
                          makeRecord(0xC0, 0x00, single) +
                          makeRecord(item % 5 == 0 ? 0x80 : 0x00, 0x01, {});
    out << records;
    written += records.size();
  }
  out << makeRecord(0x00, 0xFF, {});
  return path;
}

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

// Runs `args` with standard output going to `output` and standard error to
// /dev/null.
Run runChild(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakKilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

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
