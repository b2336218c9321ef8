// --verify: every listing's board checked for life at the address it gives
// (its telnet address, or its SSH address when it has no telnet one), and
// the results kept with the listings in one journalled change at the end.
// The change lock is let go while the boards are checked, so callers change
// the list meanwhile; killed before the end, nothing is changed.
#pragma once

#include <functional>

#include "doorio/door_context.h"
#include "doorio/platform.h"
#include "doorio/text_out.h"
#include "store/changes/change_lock.h"

namespace dialbook {

// With the change lock held and a cut-short change finished. Prints one line
// a board (ids, board, address, result) to `out`: first, as they are read,
// those without an address, then those checked, each in index order; then a
// summary. On a terminal, a progress line on standard error. `takeTheList` takes the lock again (and
// finishes what another door left) before the results are stored.
void VerifyBoards(Platform& platform, const DoorConfig& config, ChangeLock& lock,
                  const std::function<void()>& takeTheList, TextOut& out);

}  // namespace dialbook
