#include "doorio/door32_file.h"

#include <strings.h>

#include <climits>

#include "doorio/door_io.h"
#include "doorio/drop_file.h"
#include "doorio/program_end.h"
#include "doorio/text_file.h"

namespace dialbook {
namespace {

// A whole number with blanks around it allowed and an optional minus sign;
// one too large for an int reads as INT_MAX (no descriptor is that high).
std::optional<int> WholeNumber(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t last = line.find_last_not_of(' ');
  std::size_t at = first;
  const bool negative = line[at] == '-';
  if (negative) ++at;
  if (at > last) return std::nullopt;
  long long value = 0;
  for (; at <= last; ++at) {
    if (line[at] < '0' || line[at] > '9') return std::nullopt;
    value = std::min<long long>(value * 10 + (line[at] - '0'), INT_MAX);
  }
  return static_cast<int>(negative ? -value : value);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

bool IsDoor32Name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return strcasecmp(name.c_str(), "door32.sys") == 0;
}

std::string Door32FaultReport(const std::string& path, const Door32Fault& fault) {
  return path + " line " + std::to_string(fault.line) + ": " + fault.what;
}

std::optional<Door32Fault> TakeDoor32Lines(const std::vector<std::string>& lines, bool alias,
                                           DoorContext& context) {
  if (lines.size() < static_cast<std::size_t>(kDoor32Lines)) {
    return Door32Fault{static_cast<int>(lines.size()) + 1,
                       "missing; DOOR32.SYS has " + std::to_string(kDoor32Lines) + " lines"};
  }
  const std::optional<int> commType = WholeNumber(lines[0]);
  if (!commType) {
    return Door32Fault{1, Quoted(lines[0]) + " is not a comm type (0 local, 1 serial, 2 telnet)"};
  }
  const std::optional<int> handle = WholeNumber(lines[1]);
  if (!handle) return Door32Fault{2, Quoted(lines[1]) + " is not a handle number"};

  const std::optional<int> emulation = WholeNumber(lines[9]);
  context.localMode = *commType == 0;
  if (context.localMode) context.commPort = 0;
  // 0 is the standard input, which is the line already when there is no
  // other; boards write it, or -1, for "no handle".
  context.callerHandle = *handle > 0 ? *handle : -1;
  context.callerRecord = lines[4];
  context.callerName = alias ? lines[6] : lines[5];
  context.minutesLeft = MinutesLeft(lines[8]);
  context.ansiGraphics = emulation && *emulation >= 1;
  return std::nullopt;
}

void ReadDoor32File(Platform& platform, const std::string& path, bool alias,
                    DoorContext& context) {
  TextReader file(Checked(platform));
  // Written with CR LF on DOS and Windows, with LF alone by most Linux boards.
  file.Open(path, LineEnds::kCrOrLf);
  std::vector<std::string> lines;
  while (lines.size() < static_cast<std::size_t>(kDoor32Lines) && !file.AtEnd()) {
    lines.push_back(file.ReadLine());
  }
  if (const std::optional<Door32Fault> fault = TakeDoor32Lines(lines, alias, context)) {
    BadDropFile(platform, Door32FaultReport(path, *fault));
  }
}

void BadDropFile(Platform& platform, const std::string& report) {
  ScreenWriteLn(platform, report);
  platform.ErrorReport(report);
  EndProgram(kExitBadDropFile);
}

}  // namespace dialbook
