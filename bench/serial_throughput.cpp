// Throughput of the serial port's receiving side: 1 MB from a pseudo-terminal
// peer that behaves like a quick organizer (bursts of at most 32 characters,
// pausing on DC3 until DC1) to a reader that takes characters with readChars
// and sends DC3 above 192 and DC1 below 48 waiting characters.
//
// The peer runs in a child process, so the CPU time measured (getrusage of
// this process) is the port's alone: the reader, the receiver and the sender.
// A pseudo-terminal moves characters at no cost, so the peer plays a line of
// a given speed: a burst leaves only when the port has read the previous one
// and when the line would have carried it (CHAR_US microseconds per
// character; 0 for no limit; a 9600-baud 8N2 line takes 1146). The reader
// naps NAP_US microseconds after every 16 characters (a slow console or disk
// on the reading side), which makes it slower than the line, so the flow
// control has to hold the peer back.
//
// The default line is about 11 times as fast as the organizer's; much faster
// lines are at the mercy of the machine's scheduling hiccups, which a ring of
// 256 characters covers for 290 ms on the real line but for well under a
// millisecond at pseudo-terminal speed.
//
// Usage: velna-bench-serial_throughput [BYTES [CHAR_US [NAP_US [BURST]]]]
//        (defaults 1048576, 100, 2000 and 32; BURST 1 sends every character
//        on its own, as a real line delivers them, the costliest case)
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>

#include "base/console/console.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "link/device_serial_port.h"
#include "link/wire.h"

namespace {

using velna::wire::kDC1;
using velna::wire::kDC3;

constexpr std::size_t kLargestBurst = 32;
constexpr std::size_t kNapEvery = 16;
constexpr long kIdleMicros = 1'000'000;

void nap(long micros) {
  const timespec span{micros / 1'000'000, (micros % 1'000'000) * 1000};
  ::clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
}

char patternByte(std::size_t i) { return static_cast<char>((i * 31 + i / 256) & 0xFF); }

// The console of a run without a terminal: keeps what is shown for the report.
class RecordingConsole final : public velna::Console {
 public:
  void attach(velna::ProgramEnd&) override {}
  void clearScreen() override {}
  void write(std::string_view text) override { shown += text; }
  void writeLine(std::string_view text) override {
    shown += text;
    shown += "\n";
  }
  void beep() override {}
  std::string readLine() override { return ""; }
  std::string pollKey() override { return ""; }
  std::string waitKey() override { return ""; }
  void discardKeys() override {}
  bool interactive() const override { return false; }
  std::string shown;
};

// True while the slave side still holds characters the port has not read.
bool unread(int slave) {
  pollfd entry{slave, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

// Reads the flow-control characters the port sent; returns the pause state.
bool readFlowControl(int master, bool paused, bool block) {
  pollfd entry{master, POLLIN, 0};
  while (::poll(&entry, 1, block ? -1 : 0) > 0) {
    char buffer[64];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return paused;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == kDC3) paused = true;
      if (buffer[i] == kDC1) paused = false;
    }
    block = paused;
  }
  return paused;
}

long long nowNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// The line carries one burst after the other, never faster than its speed;
// time it stood idle is not made up for later.
class PacedLine {
 public:
  explicit PacedLine(long charNanos) : charNanos_(charNanos) {}
  void carry(std::size_t chars) {
    if (charNanos_ == 0) return;
    const long long now = nowNanos();
    if (free_ < now) free_ = now;
    free_ += static_cast<long long>(chars) * charNanos_;
    const timespec until{static_cast<time_t>(free_ / 1'000'000'000LL), static_cast<long>(free_ % 1'000'000'000LL)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
  }

 private:
  const long charNanos_;
  long long free_ = 0;
};

[[noreturn]] void runPeer(int master, int slave, int start, std::size_t total, long charNanos,
                          std::size_t burstSize) {
  char go = 0;
  if (::read(start, &go, 1) != 1) std::_Exit(1);
  PacedLine line(charNanos);
  std::size_t sent = 0;
  bool paused = false;
  char burst[kLargestBurst];
  while (sent < total) {
    paused = readFlowControl(master, paused, paused);
    if (paused) continue;
    const std::size_t n = std::min(burstSize, total - sent);
    line.carry(n);
    for (std::size_t i = 0; i < n; ++i) burst[i] = patternByte(sent + i);
    if (::write(master, burst, n) != static_cast<ssize_t>(n)) std::_Exit(1);
    sent += n;
    while (unread(slave)) std::this_thread::yield();
  }
  // Stay until the port has closed its side.
  char rest[64];
  while (::read(master, rest, sizeof rest) > 0) {
  }
  std::_Exit(0);
}

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t total = argc > 1 ? std::strtoul(argv[1], nullptr, 10) & ~std::size_t{1} : 1 << 20;
  const long charNanos = (argc > 2 ? std::strtol(argv[2], nullptr, 10) : 100) * 1000;
  const long napMicros = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 2000;
  const std::size_t burstSize =
      std::clamp<std::size_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : kLargestBurst, 1, kLargestBurst);
  int master = -1;
  int slave = -1;
  char name[256] = {};
  int start[2];
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0 || ::pipe(start) != 0) {
    std::perror("openpty");
    return 1;
  }
  const pid_t peer = ::fork();
  if (peer == 0) {
    ::close(start[1]);
    runPeer(master, slave, start[0], total, charNanos, burstSize);
  }
  ::close(start[0]);
  ::close(master);
  ::close(slave);

  velna::StopRequests stops;
  RecordingConsole console;
  velna::ProgramEnd end(console, stops);
  velna::DeviceSerialPort port(name, end, stops);
  std::size_t received = 0;
  std::size_t mismatches = 0;
  int pauses = 0;
  bool overflowed = false;
  double idleCpu = 0;
  rusage before{};
  rusage after{};
  std::chrono::steady_clock::time_point began;
  std::chrono::steady_clock::time_point ended;
  try {
    velna::endOnFailure(end, port.open(velna::SerialConfig::Backup));
    // An idle line first: the port must not use CPU time while nothing comes
    // (measured once its threads have settled).
    nap(kIdleMicros / 10);
    rusage idleStart{};
    rusage idleEnd{};
    ::getrusage(RUSAGE_SELF, &idleStart);
    nap(kIdleMicros);
    ::getrusage(RUSAGE_SELF, &idleEnd);
    idleCpu = cpuSeconds(idleEnd) - cpuSeconds(idleStart);
    ::getrusage(RUSAGE_SELF, &before);
    began = std::chrono::steady_clock::now();
    if (::write(start[1], "g", 1) != 1) return 1;
    bool paused = false;
    while (received < total) {
      const std::string pair = velna::charsOrEnd(end, port.readChars(2));
      for (char c : pair) mismatches += c != patternByte(received++);
      if (napMicros > 0 && received % kNapEvery == 0) nap(napMicros);
      const int waiting = port.pendingCount();
      if (!paused && waiting > velna::wire::kPauseAbove) {
        velna::endOnFailure(end, port.write(std::string(1, kDC3)));
        paused = true;
        ++pauses;
      } else if (paused && waiting < velna::wire::kResumeBelow) {
        velna::endOnFailure(end, port.write(std::string(1, kDC1)));
        paused = false;
      }
    }
    ended = std::chrono::steady_clock::now();
    ::getrusage(RUSAGE_SELF, &after);
    velna::endOnFailure(end, port.close());
  } catch (const velna::ProgramExit&) {
    ended = std::chrono::steady_clock::now();
    ::getrusage(RUSAGE_SELF, &after);
    overflowed = true;
  }
  ::kill(peer, SIGTERM);
  ::waitpid(peer, nullptr, 0);

  const double seconds = std::chrono::duration<double>(ended - began).count();
  const double cpu = cpuSeconds(after) - cpuSeconds(before);
  std::printf("line                  %ld us per character%s\n", charNanos / 1000, charNanos == 0 ? " (no limit)" : "");
  std::printf("peer bursts           %zu characters at most\n", burstSize);
  std::printf("reader naps           %ld us every %zu characters\n", napMicros, kNapEvery);
  std::printf("characters received   %zu of %zu\n", received, total);
  std::printf("wall time             %.3f s\n", seconds);
  std::printf("characters per second %.0f\n", static_cast<double>(received) / seconds);
  std::printf("CPU per character     %.2f us (user+system, reader, receiver and sender)\n",
              received == 0 ? 0.0 : cpu * 1e6 / static_cast<double>(received));
  std::printf("CPU while idle         %.0f us in %ld ms\n", idleCpu * 1e6, kIdleMicros / 1000);
  std::printf("DC3 pauses            %d\n", pauses);
  std::printf("wrong characters      %zu\n", mismatches);
  std::printf("overflow              %s\n", overflowed ? "YES" : "none");
  if (overflowed) std::printf("ended with: %s", console.shown.c_str());
  return overflowed || mismatches != 0 ? 1 : 0;
}
