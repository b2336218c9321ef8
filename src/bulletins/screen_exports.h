// The bulletins' layout for today's boards: in CP437 with ANSI colours in
// place of the caret codes, or with no codes at all (CP437 or
// UTF-8); no page codes, since hosts page a display file themselves. Caller
// text can form no board's code in them.
#pragma once

#include <memory>
#include <string>

#include "doorio/file_system.h"
#include "bulletins/listing_output.h"
#include "doorio/file_ops.h"

namespace dialbook {

enum class ScreenForm { kAnsi, kText, kTextUtf8 };

// The layout of the full bulletin (after the header: Header.Ans for ANSI,
// its plain twin Header.asc for text) or of the short one, written beside
// `path` and renamed into place at Finish. Failures are never checked: they
// come back from Finish.
std::unique_ptr<ListingOutput> OpenFullScreenExport(FileSystem& files, const std::string& path,
                                                    ScreenForm form,
                                                    WriteMode mode = WriteMode::kReplace);
std::unique_ptr<ListingOutput> OpenShortScreenExport(FileSystem& files, const std::string& path,
                                                     ScreenForm form);

// What each caret colour code becomes in the ANSI outputs.
std::string AnsiColour(char code);

}  // namespace dialbook
