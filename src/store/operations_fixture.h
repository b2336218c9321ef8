// Test fixture for the listing operations: an installation in a temporary
// directory with one-line screens, a caller, and listing files made to order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/temp_dir.h"
#include "listings/listing_record.h"

namespace dialbook {

// The 14 lines of a listing file for a board called `name`.
inline std::string ListingText(const std::string& name, const std::string& flags = "YNYNY") {
  std::string text = name + "\r\nSysop of " + name + "\r\n212\r\n555-1234\r\n24 hours\r\nNew York\r\n"
                     "V.34\r\n";
  for (char flag : flags) text += std::string(1, flag) + "\r\n";
  return text + "About " + name + "\r\nMore\r\n";
}

struct OperationsTest : ::testing::Test {
  TempDir dir;
  FakePlatform platform;
  DoorContext context;
  DoorConfig config;
  ListingRecord working;

  OperationsTest() {
    context.localMode = false;
    context.commPort = 1;
    context.callerName = "Ann Smith";
    context.callerRecord = "57";
    config.fullBulletinPath = "Full.txt";
    config.shortBulletinPath = "Short.txt";
    WriteFile("Header.Ans", "[header]\r\n");
    WriteFile("Enter.ans", "[enter]\r\n");
    WriteFile("Enter1.ans", "[edit]\r\n");
  }

  // Gives `user` (record `record`) listings named by `names`, and an index
  // entry in the order of the calls.
  void AddUser(const std::string& user, const std::string& record,
               const std::vector<std::string>& names) {
    index += user + "\r\n" + record + "\r\n" + std::to_string(names.size()) + "\r\n";
    for (std::size_t n = 0; n < names.size(); ++n) {
      WriteFile("U" + record + "-" + std::to_string(n + 1) + ".BBS", ListingText(names[n]));
    }
    WriteFile("Users.Idx", index + "~~~~\r\n");
  }

  std::string index;
};

}  // namespace dialbook
