// Test fixture for the listing operations: an installation in a temporary
// directory with one-line screens, a caller, and listing files made to order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doorio/door_context.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/temp_dir.h"
#include "listings/listing_dates.h"
#include "listings/listing_record.h"
#include "listings/stable_id.h"

namespace dialbook {

// The 14 lines of a listing file for a board called `name`, as the door
// wrote them before listings had ids.
inline std::string FourteenLines(const std::string& name, const std::string& flags = "YNYNY") {
  std::string text = name + "\r\nSysop of " + name + "\r\n212\r\n555-1234\r\n24 hours\r\nNew York\r\n"
                     "V.34\r\n";
  for (char flag : flags) text += std::string(1, flag) + "\r\n";
  return text + "About " + name + "\r\nMore\r\n";
}

// An id made from the board's name, the same in every test: boards of one
// name share it, which the door never does but which changes nothing here.
inline std::string TestId(const std::string& name) {
  uint64_t hash = 1469598103934665603ull;
  for (char ch : name) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  std::string id;
  for (int i = 0; i < 8; ++i, hash >>= 5) id += "0123456789ABCDEFGHJKMNPQRSTVWXYZ"[hash & 31];
  return id;
}

// A listing file for a board called `name` as the door writes it: the 14
// lines and its id.
inline std::string ListingText(const std::string& name, const std::string& flags = "YNYNY") {
  return FourteenLines(name, flags) + "\x1AId: " + TestId(name) + "\r\n";
}

inline constexpr const char* kTestDay = "2027-01-02";

// A listing file as an Edit saves it today.
inline std::string EditedToday(const std::string& text) {
  return text + "Updated: " + kTestDay + "\r\n";
}

// The ids the tests' changes give: "10000000", "20000000" and so on, the
// first character counting; the day is always the same.
inline std::string NthTestId(int n) {
  std::string id;
  for (int i = 0; i < 8; ++i, n >>= 5) id += "0123456789ABCDEFGHJKMNPQRSTVWXYZ"[n & 31];
  return id;
}

struct OperationsTest : ::testing::Test {
  TempDir dir;
  FakePlatform platform;
  DoorContext context;
  DoorConfig config;
  ListingRecord working;
  uint64_t idsDrawn = 0;
  ScopedIdSource ids{[this] { return ++idsDrawn; }};
  ScopedToday today{kTestDay};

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

  // The same with the listing files as the door wrote them before ids.
  void AddOldUser(const std::string& user, const std::string& record,
                  const std::vector<std::string>& names) {
    AddUser(user, record, names);
    for (std::size_t n = 0; n < names.size(); ++n) {
      WriteFile("U" + record + "-" + std::to_string(n + 1) + ".BBS", FourteenLines(names[n]));
    }
  }

  std::string index;
};

}  // namespace dialbook
