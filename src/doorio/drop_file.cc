/*
 * Turns the lines of a DOOR.SYS into the caller's context, and picks the file to read when several
 * spellings or a door32.sys are there. The reader collects a fixed number of lines, then takes
 * fields by line number. The choice sorts each name's spellings by modification time and compares
 * the newest of both lists, without looking at contents. A tie is handed back in the result, and
 * AsNewReport words it.
 */
#include "doorio/drop_file.h"

#include <sys/stat.h>

#include <algorithm>

#include "doorio/file_ops.h"
#include "doorio/file_system.h"
#include "doorio/text_file.h"

namespace dialbook {

int MinutesLeft(const std::string& line) {
  std::size_t first = line.find_first_not_of(' ');
  std::size_t last = line.find_last_not_of(' ');
  if (first == std::string::npos) return -1;
  int minutes = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    // With the check below, the value is at most 1440 before each step, so it never exceeds 14409
    // and a long run of digits cannot overflow.
    minutes = minutes * 10 + (line[i] - '0');
    if (minutes > kMostMinutesLeft) return -1;  // "unlimited", as boards write it
  }
  return minutes == 0 ? -1 : minutes;
}

void TakeDropFileLines(const std::vector<std::string>& lines, DoorContext& context) {
  const auto line = [&lines](std::size_t number) {
    return number <= lines.size() ? lines[number - 1] : std::string();
  };
  const std::string port = line(1);
  context.callerName = line(10);
  context.minutesLeft = MinutesLeft(line(19));
  context.callerRecord = line(26);

  // A port text other than these five counts as remote and leaves commPort unchanged.
  context.localMode = port == "COM0:";
  if (port == "COM0:") context.commPort = 0;
  if (port == "COM1:") context.commPort = 1;
  if (port == "COM2:") context.commPort = 2;
  if (port == "COM3:") context.commPort = 3;
  if (port == "COM4:") context.commPort = 4;
  context.ansiGraphics = line(20) == "GR";
}

void ReadDropFile(Platform& platform, const std::string& path, DoorContext& context) {
  // Several Linux hosts write DOOR.SYS with LF-only line ends.
  TextReader file(Checked(platform));
  file.Open(path, LineEnds::kCrOrLf);
  std::vector<std::string> lines;
  // There is no end-of-file test, so a short file still yields 26 entries.
  while (lines.size() < static_cast<std::size_t>(kDropFileLinesRead)) {
    lines.push_back(file.ReadLine());
  }
  TakeDropFileLines(lines, context);
}

namespace {

struct Written {
  std::string path;
  timespec time{};  // when it was last written; 0 when that cannot be told
};

bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The spellings of `path` there, the newest first.
std::vector<Written> NewestFirst(FileSystem& files, const std::string& path,
                                 bool orReadDirectory) {
  std::vector<Written> found;
  for (std::string& spelling : SpellingsThere(files, path, orReadDirectory)) {
    struct stat info;
    Written file{std::move(spelling)};
    // A failed Stat leaves the time at 0, which sorts the file behind those with present-day
    // times.
    if (files.Stat(file.path, info, true) == 0) file.time = info.st_mtim;
    found.push_back(std::move(file));
  }
  // Stable, so files of equal time keep the order in which SpellingsThere gave them.
  std::stable_sort(found.begin(), found.end(),
                   [](const Written& a, const Written& b) { return Newer(a.time, b.time); });
  return found;
}

}  // namespace

DropFileChoice ChooseDropFile(FileSystem& files, const std::string& path, bool door32Beside) {
  std::vector<Written> chosen = NewestFirst(files, path, true);
  std::vector<Written> other;
  if (door32Beside) {
    const std::size_t slash = path.rfind('/');
    const std::string door32 =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "door32.sys";
    // The directory is read for a door32.sys only when no DOOR.SYS is there:
    // the drop-file directory may be the installation, with its thousands of
    // listing files.
    other = NewestFirst(files, door32, chosen.empty());
    // Testing for an empty list first also protects the front() calls. Whole seconds are compared:
    // a lead of 60 keeps DOOR.SYS, 61 swaps.
    if (chosen.empty() ||
        (!other.empty() && other.front().time.tv_sec - chosen.front().time.tv_sec >
                               kDropFilesOfOneVisitSeconds)) {
      chosen.swap(other);
    }
  }
  DropFileChoice choice;
  if (chosen.empty()) {
    choice.path = path;
    return choice;
  }
  choice.path = chosen.front().path;
  // The list is sorted newest first, so "not newer" here means exactly equal.
  if (chosen.size() > 1 && !Newer(chosen.front().time, chosen[1].time)) {
    choice.asNew = chosen[1].path;
  }
  for (std::size_t i = 1; i < chosen.size(); ++i) choice.passedOver.push_back(chosen[i].path);
  // After a swap this list holds the DOOR.SYS spellings, otherwise those of door32.sys.
  for (const Written& file : other) choice.passedOver.push_back(file.path);
  return choice;
}

std::string AsNewReport(const DropFileChoice& choice) {
  return choice.path + " and " + choice.asNew +
         " are two drop files written at the same moment, and either may be this visit's; "
         "remove the one the board does not write";
}

}  // namespace dialbook
