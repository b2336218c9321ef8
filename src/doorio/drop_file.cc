#include "doorio/drop_file.h"

#include "doorio/text_file.h"

namespace dialbook {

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
  skip(9);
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
