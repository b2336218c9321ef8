// What may serve as a caller's line: a terminal (a serial device or a
// pseudo-terminal) or a socket. A host's typo that names a file, a FIFO or
// another device is refused before the door writes a byte, instead of being
// written over or waited on for ever.
#pragma once

#include <string>

namespace dialbook {

// Empty when `fd` is a terminal or a socket; otherwise what it is, for the
// sysop ("a regular file", "a pipe", "a device", ...).
std::string NotALine(int fd);

// Empty unless `fd` is a socket that no caller is on: one that listens for
// connections, one of datagrams, or a stream connected to nothing; then what
// it is ("a listening socket"). Such a socket would leave the door waiting
// for keys to the idle limit.
std::string NotACallersSocket(int fd);

// The one line of standard error that refuses `name` (as the host gave it,
// "Users.Idx" or "fd:5") when it is `what`.
std::string NotALineReport(const std::string& name, const std::string& what);

}  // namespace dialbook
