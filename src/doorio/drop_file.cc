/*
 * Turns the text of a DOOR.SYS into DoorContext fields in two steps. ReadDropFile gathers a fixed
 * number of lines through a checked TextReader, then TakeDropFileLines picks values out by line
 * number, counted from 1, without touching a file itself. ChooseDropFile stands apart from both:
 * it settles which path to read and opens nothing for reading.
 */
#include "doorio/drop_file.h"

#include "doorio/file_ops.h"
#include "doorio/text_file.h"

namespace dialbook {

int MinutesLeft(const std::string& line) {
  std::size_t first = line.find_first_not_of(' ');
  std::size_t last = line.find_last_not_of(' ');
  if (first == std::string::npos) return -1;
  int minutes = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    minutes = minutes * 10 + (line[i] - '0');
    // Tested after every digit, so the total never passes 1440 * 10 + 9 = 14409 and a long run of
    // digits cannot overflow the int.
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

  // The port must match whole and in upper case; with any other text localMode becomes false and
  // commPort keeps the value it came in with.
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
  while (lines.size() < static_cast<std::size_t>(kDropFileLinesRead)) {
    lines.push_back(file.ReadLine());
  }
  TakeDropFileLines(lines, context);
}

std::string ChooseDropFile(const std::string& doorSysPath) {
  if (FileExists(doorSysPath)) return doorSysPath;
  const std::size_t slash = doorSysPath.rfind('/');
  const std::string door32 =
      (slash == std::string::npos ? std::string() : doorSysPath.substr(0, slash + 1)) +
      "door32.sys";
  return FileExists(door32) ? ResolveName(door32) : doorSysPath;
}

}  // namespace dialbook
