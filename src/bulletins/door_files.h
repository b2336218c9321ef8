// The files the door keeps (Users.Idx, Temp.Idx, the listing files and their
// staged copies, Dbk.cfg,
// Dialbook.ini, the lock, the journal and the display files), told apart from
// a path that is to be written: the file itself is compared (device and
// inode), not only its name, so a path through another directory or a link
// that reaches the same file is found too.
#pragma once

#include <string>

#include "doorio/file_system.h"

namespace dialbook {

// Which of the door's files writing `path` would overwrite, in words for a
// report ("Users.Idx", "listing file U57-1.BBS"); "" when none. A path
// that does not exist yet is one of them when it names one in the
// installation directory (any case).
std::string DoorFileAt(FileSystem& files, const std::string& path);

// Whether `a` and `b` reach the same file (or, not existing yet, would).
bool SameFileAs(FileSystem& files, const std::string& a, const std::string& b);

}  // namespace dialbook
