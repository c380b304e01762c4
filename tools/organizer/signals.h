// The organizer's signals, taken through a descriptor so that every wait can
// watch them: SIGINT, SIGTERM and SIGHUP ask it to stop (while it runs a
// command, SIGINT is the command's business and SIGTERM/SIGHUP are passed
// on to it), SIGCHLD tells that the command has ended.
#pragma once

#include <sys/types.h>

#include <optional>

namespace velna::organizer {

class SignalWatch {
 public:
  // Blocks the signals in this thread; call before any thread starts.
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  // Takes the signals that are waiting and acts on them.
  void drain();
  // The command being run, whose signals and end this watch follows.
  void setChild(pid_t child) { child_ = child; }
  [[nodiscard]] bool childRunning() const { return child_ > 0 && !childStatus_; }
  // The command's wait status, once it has ended.
  [[nodiscard]] std::optional<int> childStatus() const { return childStatus_; }
  // A stop was asked for, or the command has ended.
  [[nodiscard]] bool stopRequested() const { return stop_ || childStatus_.has_value(); }

  // In a forked child before exec: the signal mask as it was.
  static void restoreInChild();

 private:
  int fd_ = -1;
  pid_t child_ = -1;
  std::optional<int> childStatus_;
  bool stop_ = false;
};

}  // namespace velna::organizer
