/*
 * Checks both uses of TextOut: text kept in memory, and text sent to a descriptor, with a file for
 * writes that succeed and a pipe without a reader for one that fails.
 */
#include "doorio/text_out.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "doorio/testing/temp_dir.h"

namespace dialbook {
namespace {

TEST(TextOut, KeepsTextNumbersAndCharactersInMemory) {
  TextOut out;
  const std::string name = "Ann";
  // The largest 64-bit number has 20 digits, which fit the 24 characters the number operator sets
  // aside.
  out << "added " << 3 << ' ' << name << " of " << std::size_t{50000} << ", " << -7L << '\n'
      << std::uint64_t{18446744073709551615u} << std::string_view(" end");
  EXPECT_TRUE(out);
  EXPECT_EQ(out.text(), "added 3 Ann of 50000, -7\n18446744073709551615 end");
}

TEST(TextOut, WritesToItsDescriptorAsItsBufferFillsAndTheRestAtItsEnd) {
  TempDir dir;
  const int fd = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    TextOut out(PosixFiles(), fd);
    // 48,893 bytes against a buffer of 16,384: the loop causes two flushes, and the destructor
    // writes the remainder when the block ends.
    for (int line = 1; line <= 5000; ++line) {
      out << "line " << line << '\n';
      expected += "line " + std::to_string(line) + "\n";
    }
    // Past the buffer's size: what came first is in the file already.
    const std::string early = ReadFile("out.txt");
    ASSERT_FALSE(early.empty());
    EXPECT_EQ(early, expected.substr(0, early.size()));
    EXPECT_TRUE(out);
  }
  close(fd);
  EXPECT_EQ(ReadFile("out.txt"), expected);
}

TEST(TextOut, AWriteRefusedLeavesErrnoAndWritesNothingMore) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // no reader: every write fails with EPIPE
  struct sigaction ignore {};
  struct sigaction kept {};
  ignore.sa_handler = SIG_IGN;
  // SIGPIPE would otherwise end the test program before write could return EPIPE.
  sigaction(SIGPIPE, &ignore, &kept);
  {
    TextOut out(PosixFiles(), ends[1]);
    // Four bytes stay in the buffer, so the failure shows only at flush().
    out << "lost";
    EXPECT_TRUE(out);
    errno = 0;
    out.flush();
    EXPECT_FALSE(out);
    EXPECT_EQ(errno, EPIPE);
    errno = 0;
    out << "more";
    out.flush();
    EXPECT_EQ(errno, 0);  // no further write was tried
  }
  sigaction(SIGPIPE, &kept, nullptr);
  close(ends[1]);
}

}  // namespace
}  // namespace dialbook
