// The floor under every acknowledgement round trip on a pseudo-terminal: two
// processes passing one character back and forth, each waiting in poll and
// answering at once, with nothing else to do. Prints the median and the 10th
// percentile of ROUNDS round trips in microseconds.
//
// Usage: velna-bench-pty_round_trip [ROUNDS]   (default 5000)
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void awaitReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  while (::poll(&entry, 1, -1) < 0) {
  }
}

[[noreturn]] void echo(int fd) {
  char c = 0;
  for (;;) {
    awaitReadable(fd);
    if (::read(fd, &c, 1) != 1 || ::write(fd, &c, 1) != 1) ::_exit(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 5000;
  int master = -1;
  int slave = -1;
  if (rounds <= 0 || ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 1;
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    echo(slave);
  }
  ::close(slave);
  std::vector<double> micros;
  char c = 'x';
  for (long i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (::write(master, &c, 1) != 1) return 1;
    awaitReadable(master);
    if (::read(master, &c, 1) != 1) return 1;
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  ::close(master);
  ::waitpid(child, nullptr, 0);
  std::sort(micros.begin(), micros.end());
  std::printf("median %.0f us, 10th percentile %.0f us over %ld round trips\n", micros[micros.size() / 2],
              micros[micros.size() / 10], rounds);
  return 0;
}
