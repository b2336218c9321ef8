// The signals with which a host ends a door (SIGHUP after a hang-up, SIGTERM,
// SIGINT): the handler only notes the signal and wakes the layer's waits; the
// layer ends the visit at its next read or send, never inside a file change.
#pragma once

namespace dialbook {

// Installs the handlers (once), ignores SIGPIPE, so a dead line shows as
// EPIPE on the next write, and SIGTTOU.
void InstallEndSignals();

// A signal to end has come.
bool EndSignalRaised();

// Readable once a signal to end has come: wait on it beside the line, so a
// blocked read or write wakes up.
int EndSignalFd();

}  // namespace dialbook
