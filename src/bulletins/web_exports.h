// The directory for the web and for programs: one static HTML page of every
// listing (UTF-8, no scripts, readable on a phone) and one JSON document in
// the schema of docs/dialbook-listings.schema.json. Both are titled with the
// host board's name.
#pragma once

#include <memory>
#include <string>

#include "doorio/file_system.h"
#include "bulletins/listing_output.h"
#include "doorio/file_ops.h"

namespace dialbook {

// Written beside `path` and renamed into place at Finish (or, with
// kStandardOutput, to standard output as they come); failures come back from
// Finish, never checked.
std::unique_ptr<ListingOutput> OpenHtmlExport(FileSystem& files, const std::string& path,
                                              const std::string& boardName);
std::unique_ptr<ListingOutput> OpenJsonExport(FileSystem& files, const std::string& path,
                                              const std::string& boardName,
                                              WriteMode mode = WriteMode::kReplace);

}  // namespace dialbook
