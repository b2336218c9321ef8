#include "doorio/wake_ticks.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace dialbook {
namespace {

// Not one of the signals that end a visit, nor one a host sends.
int TickSignal() { return SIGRTMIN + 4; }

void Ignore(int) {}

void InstallTickHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = Ignore;
    action.sa_flags = 0;  // no SA_RESTART: the blocked call returns EINTR
    sigemptyset(&action.sa_mask);
    sigaction(TickSignal(), &action, nullptr);
    return true;
  }();
  (void)installed;
}

timespec Span(std::chrono::milliseconds span) {
  const auto count = span.count() > 0 ? span.count() : 1;
  return timespec{static_cast<time_t>(count / 1000), static_cast<long>(count % 1000) * 1000000};
}

}  // namespace

WakeTicks::WakeTicks(std::chrono::milliseconds period) {
  InstallTickHandler();
  sigset_t tick;
  sigemptyset(&tick);
  sigaddset(&tick, TickSignal());
  sigset_t before;
  pthread_sigmask(SIG_UNBLOCK, &tick, &before);
  wasBlocked_ = sigismember(&before, TickSignal()) == 1;
  sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = TickSignal();
  event._sigev_un._tid = gettid();  // this thread: the one blocked in the call
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
  timer_ = timer;
  // Periodic: a tick that came before the call blocked is followed by another.
  itimerspec every{Span(period), Span(period)};
  running_ = timer_settime(timer, 0, &every, nullptr) == 0;
}

WakeTicks::~WakeTicks() {
  sigset_t tick;
  sigemptyset(&tick);
  sigaddset(&tick, TickSignal());
  pthread_sigmask(SIG_BLOCK, &tick, nullptr);
  if (timer_ != nullptr) timer_delete(static_cast<timer_t>(timer_));
  const timespec none{0, 0};
  while (sigtimedwait(&tick, nullptr, &none) > 0) {
  }
  if (!wasBlocked_) pthread_sigmask(SIG_UNBLOCK, &tick, nullptr);
}

}  // namespace dialbook
