/*
 * Tests the drop-file readers and the choice between drop files on files written to a temporary
 * directory, with a fake platform that collects screen and error-report text. Two builders
 * describe one caller as DOOR32.SYS and as DOOR.SYS, so the main table can read both and compare
 * the contexts field by field. Paths are relative, and each TempDir is created before the first
 * file is written. A program end arrives as a ProgramEnded exception, which the failure tests
 * catch to check the exit code.
 */
#include "doorio/door32_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "doorio/drop_file.h"
#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// The eleven lines, as a host writes them for Ann Smith ("Annie"), record 57,
// 45 minutes left.
std::string Door32(const std::string& commType, const std::string& handle,
                   const std::string& board, const std::string& emulation,
                   const std::string& eol) {
  const std::string lines[] = {commType, handle,  "38400", board,     "57", "Ann Smith",
                               "Annie",  "50",    "45",    emulation, "1"};
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

// The DOOR.SYS of the same caller: port, name, minutes, graphics, record.
std::string DoorSys(const std::string& port, const std::string& graphics) {
  std::string text;
  for (int line = 1; line <= 52; ++line) {
    std::string value = "x";
    if (line == 1) value = port;
    if (line == 10) value = "Ann Smith";
    if (line == 19) value = "45";
    if (line == 20) value = graphics;
    if (line == 26) value = "57";
    text += value + "\r\n";
  }
  return text;
}

// For a remote visit TakeDoor32Lines leaves commPort as it finds it, so this 2 is what makes the
// result equal that of a DOOR.SYS with "COM2:".
DoorContext Started() {
  DoorContext context;
  context.commPort = 2;  // as start-up sets it
  context.ansiGraphics = true;
  return context;
}

// callerHandle is not compared, since DOOR.SYS has no line for it; the calling test checks it
// against its own row.
void ExpectSameVisit(const DoorContext& got, const DoorContext& want) {
  EXPECT_EQ(got.localMode, want.localMode);
  EXPECT_EQ(got.commPort, want.commPort);
  EXPECT_EQ(got.ansiGraphics, want.ansiGraphics);
  EXPECT_EQ(got.callerName, want.callerName);
  EXPECT_EQ(got.callerRecord, want.callerRecord);
  EXPECT_EQ(got.minutesLeft, want.minutesLeft);
}

TEST(ReadDoor32File, EachHostReadsAsItsDoorSys) {
  struct Row {
    std::string name, door32;
    bool alias;
    std::string doorSys;  // the same visit as DOOR.SYS
    int handle;
    std::string callerName;
  };
  // Only comm type 0 is local, so serial type 1 pairs with "COM2:". A local visit still keeps a
  // positive handle, as the row with type 0 and handle 5 expects, while 0 and -1 both become -1.
  // Emulation 4 counts as graphics like 1, because the parser asks for 1 or more.
  const Row rows[] = {
      {"Synchronet, a socket door: its loopback socket",
       Door32("2", "7", "Synchronet BBS 3.19c", "1", "\r\n"), false, DoorSys("COM2:", "GR"), 7,
       "Ann Smith"},
      {"Synchronet, a stdio door", Door32("0", "-1", "Synchronet BBS 3.19c", "1", "\r\n"), false,
       DoorSys("COM0:", "GR"), -1, "Ann Smith"},
      {"ENiGMA: always telnet and no handle", Door32("2", "-1", "ENiGMA 1/2 BBS", "1", "\n"),
       false, DoorSys("COM2:", "GR"), -1, "Ann Smith"},
      {"WWIV on Linux: local by its comm type, with the raw socket",
       Door32("0", "5", "WWIV 5.7", "1", "\r\n"), false, DoorSys("COM0:", "GR"), 5, "Ann Smith"},
      {"Magicka: the raw telnet socket", Door32("2", "6", "Magicka BBS", "1", "\n"), false,
       DoorSys("COM2:", "GR"), 6, "Ann Smith"},
      {"Maximus-NG: the caller's TCP socket", Door32("2", "4", "Maximus-NG 3.03", "1", "\r\n"),
       false, DoorSys("COM2:", "GR"), 4, "Ann Smith"},
      {"CR-only line ends", Door32("2", "6", "Some BBS", "1", "\r"), false, DoorSys("COM2:", "GR"),
       6, "Ann Smith"},
      {"serial comm type", Door32("1", "9", "Some BBS", "1", "\r\n"), false,
       DoorSys("COM2:", "GR"), 9, "Ann Smith"},
      {"ASCII emulation", Door32("2", "6", "Some BBS", "0", "\r\n"), false, DoorSys("COM2:", "NG"),
       6, "Ann Smith"},
      {"maximum graphics", Door32("2", "6", "Some BBS", "4", "\r\n"), false,
       DoorSys("COM2:", "GR"), 6, "Ann Smith"},
      {"handle 0 is none, blanks around numbers", Door32(" 2 ", " 0", "Some BBS", "1", "\r\n"),
       false, DoorSys("COM2:", "GR"), -1, "Ann Smith"},
      {"--alias takes the handle of line 7", Door32("2", "6", "Some BBS", "1", "\n"), true,
       DoorSys("COM2:", "GR"), 6, "Annie"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    // Written in capitals but opened below in small letters, so each row also needs the open to
    // find another spelling of the name.
    WriteFile("DOOR32.SYS", row.door32);
    WriteFile("DOOR.SYS", row.doorSys);
    FakePlatform platform;
    DoorContext fromDoor32 = Started();
    ReadDoor32File(platform, "door32.sys", row.alias, fromDoor32);
    DoorContext fromDoorSys = Started();
    ReadDropFile(platform, "door.sys", fromDoorSys);
    fromDoorSys.callerName = row.callerName;
    ExpectSameVisit(fromDoor32, fromDoorSys);
    EXPECT_EQ(fromDoor32.callerHandle, row.handle);
    // A good file must be read silently; joining the two outputs checks both at once.
    EXPECT_EQ(platform.screen + platform.errorReports, "");
  }
}

TEST(ReadDoor32File, MinutesLeftAsDoorSysLine19) {
  // 1440 is the largest value kept as a limit. 32767 is given up at its fourth digit, when the
  // running value 3276 passes 1440, and 0 also means no limit.
  const std::pair<std::string, int> rows[] = {{"38", 38}, {"1440", 1440}, {"32767", -1}, {"0", -1}};
  for (const auto& [minutes, expected] : rows) {
    SCOPED_TRACE(minutes);
    std::vector<std::string> lines = {"2", "6", "0", "b", "57", "Ann", "A", "9", minutes, "1", "1"};
    DoorContext context = Started();
    // An empty optional means that no fault was found.
    EXPECT_FALSE(TakeDoor32Lines(lines, false, context));
    EXPECT_EQ(context.minutesLeft, expected);
  }
}

TEST(ReadDoor32File, BadFileNamesFileAndLineAndChangesNothing) {
  const std::string good = Door32("2", "6", "Some BBS", "1", "\r\n");
  struct Row {
    std::string name, contents, report;
  };
  const Row rows[] = {
      {"ten lines", good.substr(0, good.rfind("1\r\n")),
       "nodes/door32.sys line 11: missing; DOOR32.SYS has 11 lines"},
      {"empty", "", "nodes/door32.sys line 1: missing; DOOR32.SYS has 11 lines"},
      {"cut by Ctrl-Z", "2\r\n6\r\n38400\r\n\x1A" + good,
       "nodes/door32.sys line 4: missing; DOOR32.SYS has 11 lines"},
      {"a DOOR.SYS by the wrong name", DoorSys("COM2:", "GR"),
       "nodes/door32.sys line 1: \"COM2:\" is not a comm type (0 local, 1 serial, 2 telnet)"},
      {"blank comm type", Door32("", "6", "Some BBS", "1", "\n"),
       "nodes/door32.sys line 1: \"\" is not a comm type (0 local, 1 serial, 2 telnet)"},
      {"handle not a number", Door32("2", "sock5", "Some BBS", "1", "\n"),
       "nodes/door32.sys line 2: \"sock5\" is not a handle number"},
      {"handle with a sign only", Door32("2", "-", "Some BBS", "1", "\n"),
       "nodes/door32.sys line 2: \"-\" is not a handle number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::filesystem::create_directory("nodes");
    WriteFile("nodes/door32.sys", row.contents);
    FakePlatform platform;
    DoorContext context = Started();
    context.callerName = "before";
    try {
      ReadDoor32File(platform, "nodes/door32.sys", false, context);
      // ADD_FAILURE lets the test go on to the checks below and to the remaining rows, where FAIL
      // would leave the function.
      ADD_FAILURE() << "expected the program to end";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.exitCode, kExitBadDropFile);
    }
    // BadDropFile sends one report to two places: the screen line ends in CR LF, the error report
    // in LF alone.
    EXPECT_EQ(platform.screen, row.report + "\r\n");
    EXPECT_EQ(platform.errorReports, row.report + "\n");
    EXPECT_EQ(context.callerName, "before");
    EXPECT_EQ(context.commPort, 2);
    EXPECT_EQ(context.callerHandle, -1);
  }
}

// The checked open ends the program with the system's error number, 2 for a file that is not
// there, before a line is parsed, so the message names no line.
TEST(ReadDoor32File, MissingFileEndsWithItsErrorNumber) {
  TempDir dir;
  FakePlatform platform;
  DoorContext context;
  try {
    ReadDoor32File(platform, "door32.sys", false, context);
    FAIL() << "expected the program to end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 2);
  }
  EXPECT_EQ(platform.screen, "File error 2 (No such file or directory): door32.sys\r\n");
}

// The whole last component is compared: a directory called door32.sys does not count, and neither
// does a name with something added before or after.
TEST(IsDoor32Name, LastComponentInAnyCase) {
  const std::pair<std::string, bool> rows[] = {
      {"door32.sys", true},           {"/bbs/node1/DOOR32.SYS", true}, {"nodes/Door32.Sys", true},
      {"/bbs/door32.sys/DOOR.SYS", false}, {"door.sys", false},       {"door32.sys.bak", false},
      {"xdoor32.sys", false},
  };
  for (const auto& [path, door32] : rows) {
    SCOPED_TRACE(path);
    EXPECT_EQ(IsDoor32Name(path), door32);
  }
}

// The steps build on one another in a single directory, so their order matters. At the end
// door.sys wins although DOOR32.SYS is still there, because the two were written within the same
// minute.
TEST(ChooseDropFile, DoorSysFirstThenDoor32) {
  TempDir dir;
  std::filesystem::create_directory("nodes");
  EXPECT_EQ(ChooseDropFile(PosixFiles(), "nodes/Door.sys", true).path, "nodes/Door.sys");  // neither: reported missing
  WriteFile("nodes/DOOR32.SYS", "");
  EXPECT_EQ(ChooseDropFile(PosixFiles(), "nodes/Door.sys", true).path, "nodes/DOOR32.SYS");
  EXPECT_EQ(ChooseDropFile(PosixFiles(), "/no/such/dir/Door.sys", true).path, "/no/such/dir/Door.sys");
  WriteFile("nodes/door.sys", "");
  EXPECT_EQ(ChooseDropFile(PosixFiles(), "nodes/Door.sys", true).path, "nodes/door.sys");
}

// Drop files written `age` seconds ago.
struct Aged {
  std::string name;
  int age;
};

TEST(ChooseDropFile, TheNewestSpellingAndDoor32ByAMinute) {
  struct Row {
    const char* name;
    std::vector<Aged> files;
    bool door32Beside;
    DropFileChoice choice;
  };
  // Ages are in seconds, so a DOOR.SYS of 30 against a door32.sys of 0 stays within the 60
  // allowed, and 62 does not. The exact name "Door.sys" gets no preference when it is older.
  // passedOver lists the other spellings of the chosen name first, then the files of the other
  // name; a tied file appears both there and in asNew.
  const Row rows[] = {
      {"a stale door.sys beside a fresh DOOR.SYS",
       {{"door.sys", 3600}, {"DOOR.SYS", 0}}, true,
       {"nodes/DOOR.SYS", {"nodes/door.sys"}, ""}},
      {"a stale DOOR.SYS beside a fresh door.sys, and the exact name older still",
       {{"DOOR.SYS", 60}, {"door.sys", 1}, {"Door.sys", 7200}}, true,
       {"nodes/door.sys", {"nodes/DOOR.SYS", "nodes/Door.sys"}, ""}},
      {"door32.sys written with DOOR.SYS for one visit", {{"DOOR.SYS", 30}, {"door32.sys", 0}},
       true, {"nodes/DOOR.SYS", {"nodes/door32.sys"}, ""}},
      {"door32.sys more than a minute newer", {{"DOOR.SYS", 62}, {"door32.sys", 0}}, true,
       {"nodes/door32.sys", {"nodes/DOOR.SYS"}, ""}},
      {"two spellings of door32.sys and a DOOR.SYS", {{"DOOR32.SYS", 900}, {"door32.sys", 0},
       {"door.sys", 5000}}, true, {"nodes/door32.sys", {"nodes/DOOR32.SYS", "nodes/door.sys"}, ""}},
      {"a door32.sys counts only in the board's directory", {{"DOOR.SYS", 600}, {"door32.sys", 0}},
       false, {"nodes/DOOR.SYS", {}, ""}},
      {"two spellings written at the same moment", {{"DOOR.SYS", 5}, {"door.sys", 5}}, true,
       {"nodes/door.sys", {"nodes/DOOR.SYS"}, "nodes/DOOR.SYS"}},
  };
  // One moment serves all files, so two files of equal age get identical times, which the last row
  // needs for its tie.
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::filesystem::create_directory("nodes");
    for (const Aged& file : row.files) {
      WriteFile("nodes/" + file.name, "");
      std::filesystem::last_write_time("nodes/" + file.name, now - std::chrono::seconds(file.age));
    }
    const DropFileChoice choice = ChooseDropFile(PosixFiles(), "nodes/Door.sys", row.door32Beside);
    EXPECT_EQ(choice.path, row.choice.path);
    EXPECT_EQ(choice.passedOver, row.choice.passedOver);
    EXPECT_EQ(choice.asNew, row.choice.asNew);
  }
}

// A link to the drop file, as a sysop makes for a board that writes another
// spelling, is the same file and never a second one of the same age.
TEST(ChooseDropFile, ALinkIsTheFileItNames) {
  TempDir dir;
  std::filesystem::create_directory("nodes");
  WriteFile("nodes/DOOR.SYS", "");
  // The link's target is relative to the link's own directory, so it names nodes/DOOR.SYS.
  std::filesystem::create_symlink("DOOR.SYS", "nodes/door.sys");
  const DropFileChoice choice = ChooseDropFile(PosixFiles(), "nodes/Door.sys", true);
  // The path keeps the link's own name, and the empty passedOver shows that the file was counted
  // once.
  EXPECT_EQ(choice.path, "nodes/door.sys");
  EXPECT_TRUE(choice.passedOver.empty());
  EXPECT_EQ(choice.asNew, "");
}

}  // namespace
}  // namespace dialbook
