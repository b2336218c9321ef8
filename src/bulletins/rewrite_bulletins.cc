#include "bulletins/rewrite_bulletins.h"

#include <strings.h>
#include <sys/stat.h>

#include <memory>

#include "bulletins/bulletin_blocks.h"
#include "bulletins/door_settings.h"
#include "bulletins/exports_config.h"
#include "bulletins/full_bulletin.h"
#include "bulletins/screen_exports.h"
#include "bulletins/short_bulletin.h"
#include "bulletins/web_exports.h"
#include "doorio/checked.h"
#include "doorio/door_io.h"
#include "doorio/file_ops.h"
#include "listings/board_check.h"
#include "listings/listing_dates.h"

namespace dialbook {
namespace {

void Tell(Platform& platform, const std::string& line) {
  ScreenWriteLn(platform, line);
  platform.ErrorReport(line);
}

std::unique_ptr<ListingOutput> OpenExport(FileSystem& files, const ExportTarget& target,
                                          const DoorConfig& config, bool textUtf8) {
  const ScreenForm text = textUtf8 ? ScreenForm::kTextUtf8 : ScreenForm::kText;
  switch (target.kind) {
    case ExportKind::kAnsiFull: return OpenFullScreenExport(files, target.path, ScreenForm::kAnsi);
    case ExportKind::kAnsiShort:
      return OpenShortScreenExport(files, target.path, ScreenForm::kAnsi);
    case ExportKind::kTextFull: return OpenFullScreenExport(files, target.path, text);
    case ExportKind::kTextShort: return OpenShortScreenExport(files, target.path, text);
    case ExportKind::kHtml: return OpenHtmlExport(files, target.path, config.hostBoardName);
    case ExportKind::kJson: return OpenJsonExport(files, target.path, config.hostBoardName);
  }
  return nullptr;
}

// Under the lock, which we hold: no replacement of these can be under way.
// A linked output is written beside where its link ends, a device directly.
// Every removal that fails is told: the file stays for the next recovery.
void RemoveHalfWritten(Platform& platform, const std::vector<ExportTarget>& outputs) {
  FileSystem& files = platform.Env().Files();
  for (const ExportTarget& target : outputs) {
    std::string end;
    if (FollowLinks(files, ResolveName(files, target.path), end) != 0) continue;
    struct stat info;
    if (files.Stat(end, info, true) == 0 && !S_ISREG(info.st_mode)) continue;
    const auto slash = end.rfind('/');
    const std::string base = slash == std::string::npos ? end : end.substr(slash + 1);
    if (base.empty()) continue;
    (void)RemoveStaleReplacements(files, 
        DirectoryOf(end),
        [&base](std::string_view name) {
          return name.size() == base.size() &&
                 strncasecmp(name.data(), base.data(), base.size()) == 0;
        },
        [&](const std::string& path, int error) {
          Tell(platform, "The " + target.key + " output's half-written copy could not be "
                         "removed (" + FailureReport(error, path) + "); remove it by hand.");
        });
  }
}

}  // namespace

std::vector<OutputWritten> RewriteBulletins(Platform& platform, const DoorConfig& config,
                                            ListingRecord& working, Rewrite when,
                                            WallClock clock, const ListingsSeen* seen) {
  FileSystem& files = platform.Env().Files();
  const ExportsConfig exports = LoadExports(files, config);
  if (when == Rewrite::kAfterKill) RemoveHalfWritten(platform, exports.outputs);
  std::vector<OutputWritten> written;
  std::vector<std::unique_ptr<ListingOutput>> outputs;
  // What the blocks depend on beside each listing: the program that makes
  // them, the outputs in order and their settings.
  std::string renderKey = ProgramIdentity(files) + "\n" + config.hostBoardName + "\n" +
                          (exports.textUtf8 ? "utf-8\n" : "cp437\n");
  // The full bulletin first and then the short one, as they were always
  // written, each refused before anything is written when its path is one
  // of the door's own files.
  for (const std::string& line : BulletinPathProblems(files, config)) Tell(platform, line);
  for (const std::string& line : exports.refusedLinks) Tell(platform, line);
  if (!BulletinRefused(files, config, config.fullBulletinPath)) {
    outputs.push_back(OpenFullBulletin(platform, config));
    written.push_back({"full bulletin", config.fullBulletinPath, ""});
    renderKey += "full bulletin\n";
  }
  if (!BulletinRefused(files, config, config.shortBulletinPath)) {
    outputs.push_back(OpenShortBulletin(platform, config));
    written.push_back({"short bulletin", config.shortBulletinPath, ""});
    renderKey += "short bulletin\n";
  }
  for (const ExportTarget& target : exports.outputs) {
    outputs.push_back(OpenExport(files, target, config, exports.textUtf8));
    written.push_back({target.key + " output", target.path, ""});
    renderKey += target.key + " " + std::to_string(static_cast<int>(target.kind)) + "\n";
  }
  std::vector<ListingOutput*> all;
  for (const auto& output : outputs) all.push_back(output.get());
  // Every output put in place, each failure told: true when none failed.
  const auto finish = [&] {
    bool all = true;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      written[i].failure = outputs[i]->Finish();
      if (!written[i].failure.empty()) {
        all = false;
        written[i].failure = "The " + written[i].what + " was not written (" +
                             written[i].failure + "); the next change or --rebuild tries again.";
        Tell(platform, written[i].failure);
      }
    }
    return all;
  };
  if (const int hideDays = LoadDoorSettings(files).verify.hideSilentDays; hideDays > 0) {
    // Boards long silent are left out, by today's date: every listing is
    // read, and the cache of blocks is neither used nor changed.
    const std::string today = TodayUtc();
    WalkListings(platform, working, all, [&](const ListingRecord& record) {
      return SilentFor(record, hideDays, today);
    });
    finish();
  } else {
    WalkListingsCached(platform, working, all, renderKey,
                       when == Rewrite::kFromTheFiles ? CacheUse::kRebuild : CacheUse::kCopy,
                       finish, clock, seen);
  }
  return written;
}

std::vector<std::string> OutputProblems(FileSystem& files, const DoorConfig& config) {
  std::vector<std::string> problems = BulletinPathProblems(files, config);
  for (std::string& line : LoadExports(files, config).problems) problems.push_back(std::move(line));
  return problems;
}

void ReportOutputProblems(Platform& platform, const DoorConfig& config) {
  FileSystem& files = platform.Env().Files();
  for (const std::string& line : OutputProblems(files, config)) Tell(platform, line);
}

}  // namespace dialbook
