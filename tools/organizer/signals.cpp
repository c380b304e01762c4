/*
 * Blocks four signals and reads them from a nonblocking descriptor, so that drain acts on them in
 * ordinary code and not inside a signal handler.
 */
#include "signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velna::organizer {

namespace {

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGCHLD);
  return set;
}

}  // namespace

SignalWatch::SignalWatch() {
  const sigset_t set = watchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalWatch::~SignalWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void SignalWatch::drain() {
  signalfd_siginfo info{};
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const auto number = static_cast<int>(info.ssi_signo);
    // Several pending SIGCHLD merge into one, so the signal itself is not counted; the waitpid
    // after the loop finds out whether the child ended.
    if (number == SIGCHLD) continue;
    if (!childRunning()) {
      stop_ = true;
    } else if (number != SIGINT) {
      ::kill(child_, number);
    }
  }
  if (childRunning()) {
    int status = 0;
    if (::waitpid(child_, &status, WNOHANG) == child_) childStatus_ = status;
  }
}

// A signal mask survives both fork and exec, so without this the command would start with these
// signals blocked.
void SignalWatch::restoreInChild() {
  const sigset_t set = watchedSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace velna::organizer
