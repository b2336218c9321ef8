// dialbook --rebuild: rewrites the two bulletins and every output that
// Dialbook.ini names now, under the change lock, after a sysop has edited
// Dialbook.ini or a listing file by hand.
#pragma once

#include "doorio/environment.h"
#include "doorio/text_out.h"
#include "startup/door.h"

namespace dialbook {

// Prints one line per file written to `out`; problems and failures go to
// standard error. Returns 0 when every output was written, 1 when one was
// not, or the exit code of a checked failure (as a visit's).
int RebuildOutputs(const DoorOptions& options, TextOut& out);
// The same, its waits measured on `environment`'s clock.
int RebuildOutputs(Environment& environment, const DoorOptions& options, TextOut& out);

}  // namespace dialbook
