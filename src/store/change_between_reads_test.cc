// A hang-up ends a visit only at a send to the caller or a read of a key, so
// a change of the files is never cut in half only while each one runs
// between two key reads and sends nothing: the order of the file calls and
// the line's sends and reads, as the operations make them.
#include <fcntl.h>

#include "doorio/file_system.h"
#include "store/add_listing.h"
#include "store/delete_listing.h"
#include "store/edit_listing.h"
#include "store/testing/operations_fixture.h"

namespace dialbook {
namespace {

// One letter a step: F a file changed (written, cut, renamed, removed),
// S a byte sent to the caller, K a key read from the line.
std::string steps;

struct StepFiles : FileSystemLayer {
  using FileSystemLayer::FileSystemLayer;
  long Write(int fd, const char* bytes, unsigned long size) override {
    steps += 'F';
    return FileSystemLayer::Write(fd, bytes, size);
  }
  int Truncate(int fd, long size) override {
    steps += 'F';
    return FileSystemLayer::Truncate(fd, size);
  }
  int Rename(const std::string& from, const std::string& to) override {
    steps += 'F';
    return FileSystemLayer::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    steps += 'F';
    return FileSystemLayer::Unlink(path);
  }
};

struct StepPlatform : FakePlatform {
  void FossilSend(uint16_t port, uint8_t ch) override {
    steps += 'S';
    FakePlatform::FossilSend(port, ch);
  }
  uint8_t FossilReceive(uint16_t port, KeyRead read) override {
    steps += 'K';
    return FakePlatform::FossilReceive(port, read);
  }
};

struct ChangeBetweenReadsTest : OperationsTest {
  StepPlatform line;
};

TEST_F(ChangeBetweenReadsTest, EachChangeRunsBetweenTwoKeyReadsAndSendsNothing) {
  using Operation = void (*)(Platform&, const DoorContext&, const DoorConfig&, ListingRecord&);
  struct Row {
    const char* name;
    Operation operation;
    std::string keys;
  };
  const Row rows[] = {
      {"Add", AddListing, "Night Owl\rJoe\r2125551234" "24h\rNYC\r28.8\rYNYNY" "Fun\r\r" "y"},
      {"Edit", EditListing, "2\r" "5Boston\r" "q"},
      {"Delete", DeleteListing, "1\r"},
  };
  AddUser("Bob", "12", {"Bob's"});
  AddUser("Ann Smith", "57", {"One", "Two"});
  StepFiles files(line.Env().Files());
  ScopedFiles inUse(line.Env(), files);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    steps.clear();
    line.serialInput = row.keys;
    row.operation(line, context, config, working);
    EXPECT_EQ(line.serialInput, "");
    const std::size_t first = steps.find('F');
    ASSERT_NE(first, std::string::npos) << "the change wrote nothing";
    const std::size_t last = steps.rfind('F');
    EXPECT_EQ(steps.substr(first, last - first + 1).find_first_of("SK"), std::string::npos)
        << "steps: " << steps;
  }
}

}  // namespace
}  // namespace dialbook
