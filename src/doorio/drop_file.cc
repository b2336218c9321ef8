#include "doorio/drop_file.h"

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
    if (minutes > kMostMinutesLeft) return -1;  // "unlimited", as boards write it
  }
  return minutes == 0 ? -1 : minutes;
}

void ReadDropFile(Platform& platform, const std::string& path, DoorContext& context) {
  // Several Linux hosts write DOOR.SYS with LF-only line ends.
  TextReader file(&platform);
  file.Open(path, LineEnds::kCrOrLf);
  auto skip = [&file](int lines) {
    for (int i = 0; i < lines; ++i) file.ReadLine();
  };
  const std::string port = file.ReadLine();
  skip(8);
  context.callerName = file.ReadLine();
  skip(8);
  context.minutesLeft = MinutesLeft(file.ReadLine());
  const std::string graphics = file.ReadLine();
  skip(5);
  context.callerRecord = file.ReadLine();

  context.localMode = port == "COM0:";
  if (port == "COM0:") context.commPort = 0;
  if (port == "COM1:") context.commPort = 1;
  if (port == "COM2:") context.commPort = 2;
  if (port == "COM3:") context.commPort = 3;
  if (port == "COM4:") context.commPort = 4;
  context.ansiGraphics = graphics == "GR";
}

}  // namespace dialbook
