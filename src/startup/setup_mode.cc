#include "startup/setup_mode.h"

#include <array>
#include <string>

#include "doorio/door_io.h"
#include "doorio/text_file.h"
#include "listings/door_file_names.h"
#include "startup/config_file.h"

namespace dialbook {
namespace {

// What comes next, below the form: the visit that follows at once needs a
// DOOR.SYS, which a board's node directory holds only during a visit, so
// there it ends with "File error 2" over this screen.
constexpr const char* kSetupEnd =
    "\x1b[16;2HDbk.cfg is written. A visit starts now and reads DOOR.SYS; where the"
    "\x1b[17;2Hboard has not written one yet, it ends with \"File error 2\". Next: check"
    "\x1b[18;2Hthe installation with dialbook --check, then start the door from the board."
    "\x1b[19;1H";

}  // namespace

void RunSetup(Platform& platform, DoorConfig& config) {
  ScreenTextColour(platform, 15);
  ScreenTextBackground(platform, 1);

  // The new file is written beside Dbk.cfg and takes its place only once
  // all five values are in: a set-up that fails or is left half-way (a
  // hang-up, the end of input, a missing Cfig.ans) leaves the working
  // configuration as it was.
  TextWriter out(Checked(platform));
  out.Create("dbk.cfg", WriteMode::kReplace);

  {
    TextReader form(Checked(platform));
    form.Open(kSetupFileName);
    while (!form.AtEnd()) ConsoleWriteLn(platform, form.ReadLine());
  }

  const std::array<std::pair<const char*, std::string*>, 5> fields{{
      {"\x1b[2;24H", &config.dropFileDir},
      {"\x1b[3;35H", &config.fullBulletinPath},
      {"\x1b[4;35H", &config.shortBulletinPath},
      {"\x1b[5;16H", &config.hostBoardName},
      {"\x1b[6;20H", &config.spareSetting},
  }};
  for (const auto& [cursor, value] : fields) {
    ConsoleWrite(platform, cursor);
    *value = KeyboardReadLine(platform, 255);
  }

  for (const auto& field : fields) out.WriteLine(*field.second);
  out.WriteLine("0");
  out.Close();
  config.dropFilePath = DropFilePath(config);
  ConsoleWrite(platform, kSetupEnd);
}

}  // namespace dialbook
