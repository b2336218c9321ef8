#include "doorio/posix/end_signals_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "doorio/posix/environment_posix.h"

namespace dialbook {
namespace {

volatile sig_atomic_t raised = 0;
int wakeRead = -1;
int wakeWrite = -1;
bool installed = false;

constexpr int kEndSignals[] = {SIGHUP,  SIGTERM, SIGINT,    SIGXCPU, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

void Note(int) {
  const int savedErrno = errno;
  raised = 1;
  const char byte = 1;
  (void)!write(wakeWrite, &byte, 1);  // the pipe full means it is readable already
  errno = savedErrno;
}

}  // namespace

void AddEndSignals(sigset_t& set) {
  for (int signal : kEndSignals) sigaddset(&set, signal);
}

int InstallEndSignals() {
  if (!installed) {
    installed = true;
    struct sigaction action {};
    action.sa_handler = Note;
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns EINTR
    sigemptyset(&action.sa_mask);
    for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
    // A door that a host started outside the terminal's foreground still sets
    // and restores the terminal's settings instead of being stopped for it.
    sigaction(SIGTTOU, &ignore, nullptr);
  }
  if (wakeRead >= 0) return 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  wakeWrite = fds[1];
  wakeRead = fds[0];
  if (raised) Note(0);  // a signal before the pipe: wake the first wait too
  return 0;
}

bool EndSignalRaised() { return raised != 0; }

int EndSignalFd() { return wakeRead; }

bool PosixEnvironment::EndRequested() { return EndSignalRaised(); }

}  // namespace dialbook
