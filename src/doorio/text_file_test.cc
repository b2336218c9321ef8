/*
 * Checks the line reader and writer against real files in temporary directories, comparing the
 * lines, error numbers and screen text that come out. Failures are seen in two ways: an unchecked
 * reader or writer returns the error to the test, while a checked one goes through FakePlatform,
 * and the test catches ProgramEnded and looks at the exit code and screen. TempDir is made before
 * the files are opened, because the names are relative and the readers and writers must be gone
 * before the directory is removed.
 */
#include "doorio/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "doorio/file_system.h"
#include "doorio/program_end.h"
#include "doorio/testing/fake_platform.h"
#include "doorio/testing/fault_injection.h"
#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

// Reads until AtEnd(), then makes `extra` more reads without asking, so a caller can see what
// reading past the end gives. With "one" in the file and `extra` 2 the result is "one", "", "".
std::vector<std::string> Lines(const std::string& bytes, LineEnds ends, int extra = 0) {
  TempDir dir;
  WriteFile("f.txt", bytes);
  TextReader reader(Unchecked(PosixFiles()));
  EXPECT_EQ(reader.Open("f.txt", ends), 0);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  for (int i = 0; i < extra; ++i) lines.push_back(reader.ReadLine());
  return lines;
}

// The same through ReadLine(line), one string kept for every line: it held
// a longer line before, so a line that did not clear it would show.
std::vector<std::string> LinesKept(const std::string& bytes, LineEnds ends) {
  TempDir dir;
  WriteFile("f.txt", bytes);
  TextReader reader(Unchecked(PosixFiles()));
  EXPECT_EQ(reader.Open("f.txt", ends), 0);
  std::vector<std::string> lines;
  std::string line(300, 'x');
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    lines.push_back(line);
  }
  return lines;
}

using V = std::vector<std::string>;

TEST(TextReader, LineRules) {
  struct Row {
    const char* name;
    std::string bytes;
    LineEnds ends;
    V lines;
  };
  // 45 characters past kMaxTextLength: the reader keeps 255 and passes over the others up to the
  // CR, so "next" still comes back as a line of its own.
  const std::string longLine(300, 'a');
  const Row rows[] = {
      {"CR LF", "one\r\ntwo\r\n", LineEnds::kCr, {"one", "two"}},
      {"lone CR", "one\rtwo", LineEnds::kCr, {"one", "two"}},
      {"lone LF stays", "one\ntwo\r\n", LineEnds::kCr, {"one\ntwo"}},
      {"lone LF ends a line", "one\ntwo\n\nfour", LineEnds::kCrOrLf, {"one", "two", "", "four"}},
      {"CR LF counts once", "one\r\ntwo\r\n", LineEnds::kCrOrLf, {"one", "two"}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", LineEnds::kCr, {"one", "tw"}},
      {"long line cut", longLine + "\r\nnext\r\n", LineEnds::kCr,
       {std::string(255, 'a'), "next"}},
      {"empty file", "", LineEnds::kCr, {}},
      {"empty lines", "\r\n\r\n", LineEnds::kCr, {"", ""}},
  };
  // Both forms of ReadLine must agree on every row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Lines(row.bytes, row.ends), row.lines);
    EXPECT_EQ(LinesKept(row.bytes, row.ends), row.lines);
  }
}

// Readers hand their blocks on when they are done; readers open at the same
// time (the index and a listing file) never share one.
TEST(TextReader, ReadersOpenTogetherKeepTheirOwnBlocks) {
  TempDir dir;
  std::string big;
  // The lines come to 348,890 bytes, so the index reader refills its 32 KB block ten times while
  // the short readers come and go.
  for (int n = 0; n < 20000; ++n) big += "index line " + std::to_string(n) + "\r\n";
  WriteFile("Users.Idx", big);  // several blocks
  for (int n = 0; n < 3; ++n) WriteFile("U" + std::to_string(n) + ".BBS", "listing " + std::to_string(n) + "\r\n");
  TextReader index(Unchecked(PosixFiles()));
  ASSERT_EQ(index.Open("Users.Idx"), 0);
  // The two short readers end with each round and leave their blocks as spares, which the next
  // round's readers take up. If the index reader's block were ever handed out while still in use,
  // a listing's text would overwrite it and the next index line would not match.
  for (int n = 0; n < 20000; ++n) {
    ASSERT_EQ(index.ReadLine(), "index line " + std::to_string(n));
    TextReader first(Unchecked(PosixFiles()));
    TextReader second(Unchecked(PosixFiles()));
    ASSERT_EQ(first.Open("U" + std::to_string(n % 3) + ".BBS"), 0);
    ASSERT_EQ(second.Open("U" + std::to_string((n + 1) % 3) + ".BBS"), 0);
    ASSERT_EQ(first.ReadLine(), "listing " + std::to_string(n % 3));
    ASSERT_EQ(second.ReadLine(), "listing " + std::to_string((n + 1) % 3));
  }
  EXPECT_TRUE(index.AtEnd());
}

TEST(TextReader, PastTheEndGivesEmptyLines) {
  EXPECT_EQ(Lines("one\r\n", LineEnds::kCr, 2), (V{"one", "", ""}));
}

// Counts the reads that reach the file system.
class CountingReads : public FileSystemLayer {
 public:
  using FileSystemLayer::FileSystemLayer;
  // Counts the call before passing it on, so a read that finds only the end of the file counts
  // too.
  long Read(int fd, char* buffer, unsigned long size) override {
    ++reads;
    return FileSystemLayer::Read(fd, buffer, size);
  }
  int reads = 0;
};

// A file ends at the size it had when opened: no read is made only to find
// the end, so a listing file costs one. A file whose size says 0 is read to
// the end its reads find.
TEST(TextReader, ReadsNoFurtherThanTheSizeItOpened) {
  struct Row {
    const char* name;
    std::size_t bytes;
    int reads;
  };
  // 32 * 1024 is the reader's block size: one byte more needs a second read, while a file of
  // exactly one block must not cost a second one to learn that it has ended.
  const Row rows[] = {
      {"a listing", 149, 1},
      {"exactly one block", 32 * 1024, 1},
      {"one byte past a block", 32 * 1024 + 1, 2},
      {"empty", 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::string bytes;
    while (bytes.size() < row.bytes) bytes += "line " + std::to_string(bytes.size()) + "\r\n";
    // The loop overshoots by up to a line; cutting back gives the exact size, even if that leaves
    // the last line without its CR LF.
    bytes.resize(row.bytes);
    WriteFile("f.txt", bytes);
    CountingReads counting(PosixFiles());
    TextReader reader(Unchecked(counting));
    ASSERT_EQ(reader.Open("f.txt"), 0);
    // Every byte but the line ends comes back.
    std::size_t text = 0;
    while (!reader.AtEnd()) text += reader.ReadLine().size();
    EXPECT_EQ(text, static_cast<std::size_t>(std::count_if(
                        bytes.begin(), bytes.end(), [](char ch) { return ch != '\r' && ch != '\n'; })));
    EXPECT_EQ(counting.reads, row.reads);
  }
  // Files under /proc report a size of 0 though they hold text, so a reader that trusted the size
  // would find no line here.
  TextReader proc(Unchecked(PosixFiles()));
  ASSERT_EQ(proc.Open("/proc/self/status", LineEnds::kCrOrLf), 0);
  EXPECT_EQ(proc.ReadLine().substr(0, 5), "Name:");
}

TEST(TextReader, FindsTheFileInAnyCase) {
  TempDir dir;
  WriteFile("HEADER.ANS", "art\r\n");
  TextReader reader(Unchecked(PosixFiles()));
  ASSERT_EQ(reader.Open("header.ans"), 0);
  EXPECT_EQ(reader.ReadLine(), "art");
}

TEST(TextReader, CheckedReadFailureEndsTheProgram) {
  TempDir dir;
  WriteFile("Users.Idx", "x\r\n");
  ScopedFault fault;
  // The fault is set on the read, not the open: Open() succeeds, and the error (5, EIO) comes up
  // when ReadLine() fetches the first block.
  fault.Fail(FileCall::kRead, "Users.Idx", 5);
  FakePlatform platform;
  TextReader reader(Checked(platform));
  reader.Open("Users.Idx");
  try {
    reader.ReadLine();
    FAIL() << "expected the program to end";
  } catch (const ProgramEnded& ended) {
    // The exit code is the error number itself.
    EXPECT_EQ(ended.exitCode, 5);
  }
  EXPECT_EQ(platform.screen, "File error 5 (Input/output error): Users.Idx\r\n");
}

TEST(TextReader, UncheckedFailureGivesEmptyLines) {
  TempDir dir;
  TextReader reader(Unchecked(PosixFiles()));
  // 2 is ENOENT. The failed open marks the reader as ended, so AtEnd() is true and ReadLine()
  // returns without trying a read.
  EXPECT_EQ(reader.Open("missing"), 2);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "");
}

TEST(TextWriter, WritesCrLfLines) {
  TempDir dir;
  TextWriter writer(Unchecked(PosixFiles()));
  writer.Create("out.txt", WriteMode::kReplace);
  writer.WriteLine("one");
  writer.WriteLine("");
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_EQ(ReadFile("out.txt"), "one\r\n\r\n");
  // The finished file is the only name left in the directory.
  EXPECT_EQ(ListDir(), "out.txt");
}

TEST(TextWriter, CheckedWriteFailureKeepsTheOldFileAndReportsEperAsEacces) {
  TempDir dir;
  WriteFile("Bull.txt", "old\r\n");
  ScopedFault fault;
  // EPERM is 1, yet the exit code and the number on the screen are expected to be 13 (EACCES); the
  // words in brackets still describe EPERM.
  fault.Fail(FileCall::kWrite, "Bull.txt", EPERM);
  FakePlatform platform;
  try {
    // Declared inside the try block, so the exception destroys the writer before the directory is
    // looked at below.
    TextWriter writer(Checked(platform));
    writer.Create("Bull.txt", WriteMode::kReplace);
    writer.WriteLine("new");
    writer.Close();
    FAIL() << "expected the program to end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 13);
  }
  EXPECT_EQ(ReadFile("Bull.txt"), "old\r\n");
  EXPECT_EQ(ListDir(), "Bull.txt");
  EXPECT_EQ(platform.screen, "File error 13 (Operation not permitted): Bull.txt\r\n");
}

}  // namespace
}  // namespace dialbook
