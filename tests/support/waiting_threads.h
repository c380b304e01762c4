// Threads that act once another thread of the test sleeps in a wait, for
// tests of what happens while the program waits.
#pragma once

#include <sys/types.h>

#include <functional>
#include <thread>

namespace velna::testing {

// Spins (yielding) until `done` holds; fails the test after very many tries
// instead of hanging.
void waitUntil(const std::function<bool()>& done);

// True while the thread `tid` of this process sleeps (state S).
[[nodiscard]] bool sleeping(pid_t tid);

[[nodiscard]] pid_t currentTid();

// Runs `action` on another thread once the calling thread sleeps in a wait.
[[nodiscard]] std::thread whenWaiting(std::function<void()> action);

}  // namespace velna::testing
