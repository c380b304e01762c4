// What the benchmarks share: a generated capture, and a program run as a
// child so that its time and peak resident size are its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/record_text.h"

extern char** environ;

namespace velna::bench {

// One record and the line end the organizer sends after it.
inline std::string makeRecord(int attribute, int type, const std::vector<int>& data) {
  return velna::tools::buildRecord(attribute, type, data) + "\r\n";
}

// A telephone book of `megabytes` MB: items of a ten-kanji name (rows 30 to
// 4E, all assigned, so that iconv takes the listing), a reading and a
// number, every fifth one marked; then the transfer end.
inline std::filesystem::path generate(const std::filesystem::path& dir, int megabytes) {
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
inline Run runChild(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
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

}  // namespace velna::bench
