// Loaded into the door by start_signal_test.py: sends the door the signal
// named in DIALBOOK_SIGNAL_AT_START just before it installs its first
// handler for a signal that ends a visit, the last moment a host's early
// SIGHUP or SIGTERM can find the default action still in place; or the one
// named in DIALBOOK_SIGNAL_IN_START_UP while the program is still starting,
// before main(), as this library's own initialisation runs.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>

extern "C" int sigaction(int number, const struct sigaction* action, struct sigaction* old) {
  using Real = int (*)(int, const struct sigaction*, struct sigaction*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sigaction"));
  static bool sent = false;
  const bool endSignal = number == SIGHUP || number == SIGTERM || number == SIGINT;
  if (!sent && endSignal && action != nullptr && action->sa_handler != SIG_DFL &&
      action->sa_handler != SIG_IGN) {
    sent = true;
    if (const char* name = std::getenv("DIALBOOK_SIGNAL_AT_START")) raise(std::atoi(name));
  }
  return real(number, action, old);
}

__attribute__((constructor)) static void SignalInStartUp() {
  if (const char* name = std::getenv("DIALBOOK_SIGNAL_IN_START_UP")) raise(std::atoi(name));
}
