// The names of the files the door keeps in its installation directory, each
// written once: the readers and writers open them by these names, and one
// table of them answers "is this path one of the door's own files" for the
// bulletin and output paths and for --monitor alike.
#pragma once

#include <string_view>

namespace dialbook {

inline constexpr const char* kConfigFileName = "Dbk.cfg";
inline constexpr const char* kExportsFileName = "Dialbook.ini";
inline constexpr const char* kIndexFileName = "Users.Idx";
inline constexpr const char* kTempIndexFileName = "Temp.Idx";
inline constexpr const char* kLockFileName = "Dialbook.lck";
inline constexpr const char* kJournalFileName = "Dialbook.jnl";
inline constexpr const char* kRenderedCacheFileName = "Dialbook.cache";

// The display files, spelled as the door opens them (in any case).
inline constexpr const char* kHeaderAnsiFileName = "Header.Ans";
inline constexpr const char* kHeaderTextFileName = "Header.asc";
inline constexpr const char* kMenuAnsiFileName = "Menu.ans";
inline constexpr const char* kMenuTextFileName = "Menu.asc";
inline constexpr const char* kEnterFileName = "Enter.ans";
inline constexpr const char* kChangeFileName = "Enter1.ans";
inline constexpr const char* kSetupFileName = "Cfig.ans";

// Every one of them. The listing files and their staged copies are told by
// their names' shape (listings/listing_names.h).
inline constexpr const char* kDoorFileNames[] = {
    kIndexFileName,      kTempIndexFileName,  kConfigFileName,   kExportsFileName,
    kLockFileName,       kJournalFileName,    kRenderedCacheFileName,
    kHeaderAnsiFileName, kHeaderTextFileName, kMenuAnsiFileName, kMenuTextFileName,
    kEnterFileName,      kChangeFileName,     kSetupFileName,
};

}  // namespace dialbook
