#include "startup/installation_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

std::string Listing(const std::string& name) {
  return name + "\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\nY\r\nN\r\nY\r\nN\r\nY\r\nFun\r\n\r\n";
}

struct Installation {
  TempDir dir;
  Installation() {
    std::filesystem::create_directories("node/out");
    WriteFile("Dbk.cfg", "node\r\nnode/out/full.txt\r\nnode/out/short.txt\r\nTest BBS\r\n0\r\n");
    std::string dropFile;
    for (int line = 1; line <= 52; ++line) dropFile += (line == 1 ? "COM1:" : "x") + std::string("\r\n");
    WriteFile("node/DOOR.SYS", dropFile);
    for (const char* name : {"HEADER.ANS", "header.asc", "Menu.ans", "Menu.asc", "Enter.ans",
                             "Enter1.ans", "Cfig.ans"}) {
      WriteFile(name, "art\r\n");
    }
    WriteFile("Users.Idx", "Ann\r\n57\r\n2\r\n~~~~\r\n");
    WriteFile("U57-1.BBS", Listing("One"));
    WriteFile("U57-2.BBS", Listing("Two"));
  }

  std::pair<int, std::string> Check(DoorOptions options = {}) {
    std::ostringstream out;
    const int code = CheckInstallation(options, out);
    return {code, out.str()};
  }
};

TEST(CheckInstallation, AllIsWell) {
  Installation install;
  EXPECT_EQ(install.Check(), (std::pair<int, std::string>{0, "All is well.\n"}));
  std::filesystem::remove("node/DOOR.SYS");
  EXPECT_EQ(install.Check(),
            (std::pair<int, std::string>{
                0, "note: node/Door.sys is not there yet (the board writes it for each visit)\n"
                   "All is well.\n"}));
}

TEST(CheckInstallation, NamesEachProblemInALine) {
  Installation install;
  WriteFile("Dbk.cfg", "nowhere\r\n/no/such/dir/full.txt\r\n\r\n");
  std::filesystem::remove("Menu.asc");
  std::filesystem::remove("U57-2.BBS");
  WriteFile("Users.Idx",
            "Ann\r\n57\r\n2\r\nBob\r\n 12\r\n1\r\nAnn\r\n9\r\nx\r\n~~~~\r\nCy\r\n3\r\n");
  WriteFile("U12-1.BBS", "short\r\n");
  WriteFile("U9-1.BBS", Listing("Nine"));
  WriteFile("Dialbook.jnl", "EDIT\r\n");
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            "Dbk.cfg line 1: the drop-file directory \"nowhere\" is not a directory\n"
            "Dbk.cfg line 2: the full bulletin goes in \"/no/such/dir\", which is not a directory\n"
            "Dbk.cfg line 3: the short bulletin path is empty\n"
            "note: Dbk.cfg line 4: the host board's name is empty\n"
            "note: nowhere/Door.sys is not there yet (the board writes it for each visit)\n"
            "Menu.asc: cannot be read (No such file or directory)\n"
            "U57-2.BBS: missing, though the index counts it for \"Ann\"\n"
            "Users.Idx line 4: \" 12\" is not a record number from 0 to 32767 in plain decimal\n"
            "U12-1.BBS: has 1 lines where a listing has 14\n"
            "Users.Idx line 7: a second entry for \"Ann\"\n"
            "Users.Idx line 7: \"x\" is not a listing count of 1 or more\n"
            "Users.Idx line 11: the entry for \"Cy\" is cut short\n"
            "Users.Idx: the last line is not \"~~~~\"\n"
            "note: Dialbook.jnl: a change was cut short; the next visit finishes it\n"
            "11 problems found.\n");
}

TEST(CheckInstallation, MissingConfigurationAndIndex) {
  Installation install;
  std::filesystem::remove("Dbk.cfg");
  std::filesystem::remove("Users.Idx");
  const auto [code, report] = install.Check();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(report,
            "Dbk.cfg: cannot be read (No such file or directory); dialbook /C writes it\n"
            "Users.Idx: cannot be read (No such file or directory); an empty file is an empty "
            "index\n"
            "2 problems found.\n");
}

}  // namespace
}  // namespace dialbook
