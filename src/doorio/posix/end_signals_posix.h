// The signals that end a visit: a host's SIGHUP after a hang-up, SIGTERM and
// SIGINT, and the ones whose default would kill the door with the terminal
// raw (SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF). The handler
// only notes the signal and wakes the layer's waits; the layer ends the visit
// at its next read or send, never inside a file change.
#pragma once

#include <signal.h>

namespace dialbook {

// Adds every signal that ends a visit to `set`: main holds them until the
// handlers are in place, so one that comes at start-up still ends the visit
// with its documented code.
void AddEndSignals(sigset_t& set);

// Installs the handlers (once) and ignores SIGPIPE, so a dead line shows as
// EPIPE on the next write, SIGXFSZ, so a write past the file-size limit
// fails with EFBIG as any failed write does, and SIGTTOU. The handlers are
// in place whatever happens; 0, or the errno when the wake-up pipe cannot be
// made (no descriptor left), with which the door must not run a visit.
int InstallEndSignals();

// A signal to end has come.
bool EndSignalRaised();

// Readable once a signal to end has come: wait on it beside the line, so a
// blocked read or write wakes up.
int EndSignalFd();

}  // namespace dialbook
