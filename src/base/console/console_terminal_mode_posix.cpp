#include "base/console/console_terminal_mode_posix.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace velna {

namespace {

constexpr int kDefaultColumns = 80;

// What the signal handlers need; written before they are installed.
struct ModeState {
  int fd = -1;
  termios original{};
  termios program{};
};
ModeState gState;
std::atomic<bool> gResized{false};

bool inForeground() {
  const pid_t group = ::tcgetpgrp(gState.fd);
  // Not the controlling terminal: nobody else can be in its foreground.
  return group < 0 || group == ::getpgrp();
}

void applyProgramMode() {
  if (inForeground()) ::tcsetattr(gState.fd, TCSANOW, &gState.program);
}

void onContinue(int) {
  const int savedErrno = errno;
  applyProgramMode();
  gResized = true;
  errno = savedErrno;
}

void onStop(int) {
  const int savedErrno = errno;
  ::tcsetattr(gState.fd, TCSANOW, &gState.original);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // Here when continued, or at once when the stop was not possible (an
  // orphaned process group): either way the program's mode comes back.
  ::sigaction(SIGTSTP, &ours, nullptr);
  applyProgramMode();
  gResized = true;
  errno = savedErrno;
}

void onQuit(int signal) {
  ::tcsetattr(gState.fd, TCSANOW, &gState.original);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  ::raise(signal);
}

void onResize(int) { gResized = true; }

// Installs `handler` for `signal` unless the signal was ignored when the
// program started (as a shell without job control leaves SIGTSTP).
void install(int signal, void (*handler)(int), struct sigaction& old) {
  ::sigaction(signal, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

TerminalMode::TerminalMode(int inFd, int outFd) : outFd_(outFd) {
  termios original{};
  if (::tcgetattr(inFd, &original) != 0) return;
  termios program = original;
  program.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  program.c_lflag |= ISIG;
  program.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  // The console writes CR LF itself.
  program.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL);
  program.c_cc[VMIN] = 1;
  program.c_cc[VTIME] = 0;
  gState = ModeState{inFd, original, program};
  active_ = true;
  install(SIGTSTP, onStop, oldStop_);
  install(SIGCONT, onContinue, oldContinue_);
  install(SIGQUIT, onQuit, oldQuit_);
  install(SIGWINCH, onResize, oldResize_);
  ::tcsetattr(inFd, TCSANOW, &program);
}

TerminalMode::~TerminalMode() {
  if (!active_) return;
  ::tcsetattr(gState.fd, TCSANOW, &gState.original);
  ::sigaction(SIGTSTP, &oldStop_, nullptr);
  ::sigaction(SIGCONT, &oldContinue_, nullptr);
  ::sigaction(SIGQUIT, &oldQuit_, nullptr);
  ::sigaction(SIGWINCH, &oldResize_, nullptr);
}

int TerminalMode::columns() const {
  winsize size{};
  if (::ioctl(outFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultColumns;
  return size.ws_col;
}

bool TerminalMode::takeResize() { return gResized.exchange(false); }

}  // namespace velna
