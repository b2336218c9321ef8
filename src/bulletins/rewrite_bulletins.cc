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

std::unique_ptr<ListingOutput> OpenExport(const ExportTarget& target, const DoorConfig& config,
                                          bool textUtf8) {
  const ScreenForm text = textUtf8 ? ScreenForm::kTextUtf8 : ScreenForm::kText;
  switch (target.kind) {
    case ExportKind::kAnsiFull: return OpenFullScreenExport(target.path, ScreenForm::kAnsi);
    case ExportKind::kAnsiShort: return OpenShortScreenExport(target.path, ScreenForm::kAnsi);
    case ExportKind::kTextFull: return OpenFullScreenExport(target.path, text);
    case ExportKind::kTextShort: return OpenShortScreenExport(target.path, text);
    case ExportKind::kHtml: return OpenHtmlExport(target.path, config.hostBoardName);
    case ExportKind::kJson: return OpenJsonExport(target.path, config.hostBoardName);
  }
  return nullptr;
}

// Under the lock, which we hold: no replacement of these can be under way.
// A linked output is written beside where its link ends, a device directly.
// Every removal that fails is told: the file stays for the next recovery.
void RemoveHalfWritten(Platform& platform, const std::vector<ExportTarget>& outputs) {
  for (const ExportTarget& target : outputs) {
    std::string end;
    if (FollowLinks(ResolveName(target.path), end) != 0) continue;
    struct stat info;
    if (stat(end.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) continue;
    const auto slash = end.rfind('/');
    const std::string base = slash == std::string::npos ? end : end.substr(slash + 1);
    if (base.empty()) continue;
    (void)RemoveStaleReplacements(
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
  const ExportsConfig exports = LoadExports(config);
  if (when == Rewrite::kAfterKill) RemoveHalfWritten(platform, exports.outputs);
  std::vector<OutputWritten> written;
  std::vector<std::unique_ptr<ListingOutput>> outputs;
  // What the blocks depend on beside each listing: the program that makes
  // them, the outputs in order and their settings.
  std::string renderKey = ProgramIdentity() + "\n" + config.hostBoardName + "\n" +
                          (exports.textUtf8 ? "utf-8\n" : "cp437\n");
  // The full bulletin first and then the short one, as they were always
  // written, each refused before anything is written when its path is one
  // of the door's own files.
  for (const std::string& line : BulletinPathProblems(config)) Tell(platform, line);
  for (const std::string& line : exports.refusedLinks) Tell(platform, line);
  if (!BulletinRefused(config, config.fullBulletinPath)) {
    outputs.push_back(OpenFullBulletin(platform, config));
    written.push_back({"full bulletin", config.fullBulletinPath, ""});
    renderKey += "full bulletin\n";
  }
  if (!BulletinRefused(config, config.shortBulletinPath)) {
    outputs.push_back(OpenShortBulletin(platform, config));
    written.push_back({"short bulletin", config.shortBulletinPath, ""});
    renderKey += "short bulletin\n";
  }
  for (const ExportTarget& target : exports.outputs) {
    outputs.push_back(OpenExport(target, config, exports.textUtf8));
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
  if (const int hideDays = LoadDoorSettings().verify.hideSilentDays; hideDays > 0) {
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

std::vector<std::string> OutputProblems(const DoorConfig& config) {
  std::vector<std::string> problems = BulletinPathProblems(config);
  for (std::string& line : LoadExports(config).problems) problems.push_back(std::move(line));
  return problems;
}

void ReportOutputProblems(Platform& platform, const DoorConfig& config) {
  for (const std::string& line : OutputProblems(config)) Tell(platform, line);
}

}  // namespace dialbook
