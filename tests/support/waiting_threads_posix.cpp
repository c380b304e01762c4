/*
 * whenWaiting notes its caller's thread id, and the thread it starts polls /proc until that caller
 * sleeps, then acts.
 */
#include "support/waiting_threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace velna::testing {

void waitUntil(const std::function<bool()>& done) {
  for (long i = 0; i < 100'000'000; ++i) {
    if (done()) return;
    std::this_thread::yield();
  }
  // This does not throw or stop the test: whenWaiting still runs its action afterwards.
  ADD_FAILURE() << "the condition never came true";
}

bool sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The thread's name, in parentheses, may hold a ')' itself, so the state is sought from the last
  // one.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::thread whenWaiting(std::function<void()> action) {
  // Read before the new thread starts, since inside the lambda it would be that thread's own id.
  const pid_t waiter = currentTid();
  return std::thread([waiter, action = std::move(action)] {
    waitUntil([waiter] { return sleeping(waiter); });
    action();
  });
}

}  // namespace velna::testing
