#include "startup/config_file.h"

#include "doorio/text_file.h"

namespace dialbook {

std::string DropFilePath(const DoorConfig& config) { return config.dropFileDir + "/Door.sys"; }

int ReadConfig(FailurePolicy failures, DoorConfig& config) {
  // Sysops edit Dbk.cfg by hand, so a lone LF ends a line too.
  TextReader file(failures);
  if (int error = file.Open("Dbk.cfg", LineEnds::kCrOrLf)) return error;
  config.dropFileDir = file.ReadLine();
  config.fullBulletinPath = file.ReadLine();
  config.shortBulletinPath = file.ReadLine();
  config.hostBoardName = file.ReadLine();
  config.spareSetting = file.ReadLine();
  config.dropFilePath = DropFilePath(config);
  return file.error();
}

}  // namespace dialbook
