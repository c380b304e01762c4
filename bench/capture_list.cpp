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

#include "common/record_text.h"

extern char** environ;

namespace {

// One record and the line end the organizer sends after it.
std::string makeRecord(int attribute, int type, const std::vector<int>& data) {
  return velna::tools::buildRecord(attribute, type, data) + "\r\n";
}

// A telephone book of `megabytes` MB: items of a ten-kanji name (rows 30 to
// 4E, all assigned, so that iconv takes the listing), a reading and a
// number, every fifth one marked; then the transfer end.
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

// Runs `args` with standard output and error going to /dev/null.
Run runChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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

}  // namespace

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
