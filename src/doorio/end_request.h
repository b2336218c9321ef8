// Whether the visit has been asked to end (a host's hang-up, SIGTERM), for
// the waits above the seam that no read or send of the caller's line would
// end, such as a change waiting for another node. The Linux layer's signal
// handlers answer it.
#pragma once

namespace dialbook {

// A signal to end the visit has come.
bool EndRequested();

// Sleeps up to `milliseconds`; a request to end cuts the sleep short.
void SleepUnlessEndRequested(int milliseconds);

}  // namespace dialbook
