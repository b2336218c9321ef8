/*
 * Gives fuzz targets their file access, expected lines and failure path. A target enters the work
 * directory first, since files are written and read by names relative to it. Input bytes go to
 * disk unchanged and also through the splitter, whose lines are compared with what the door's
 * reader returned. A mismatch is escaped and ends in an abort.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "doorio/testing/temp_dir.h"

namespace dialbook::fuzz {

void EnterWorkDirectory() {
  // Kept for the whole process: a fresh directory per input would cost more
  // than the input itself. Destroyed at exit, which removes it.
  static const std::unique_ptr<TempDir> directory = std::make_unique<TempDir>();
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "\nfuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  // Abort unwinds nothing, so a target's catch blocks cannot swallow a failed check.
  std::abort();
}

std::string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    // The backslash is escaped too, as \x5C, so typed "\x41" and a real byte cannot look alike.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out.push_back(ch);
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

void ExpectEqual(std::string_view actual, std::string_view expected, const std::string& what) {
  if (actual == expected) return;
  Fail(what + "\n  actual:   \"" + Escaped(actual) + "\"\n  expected: \"" + Escaped(expected) +
       "\"");
}

std::vector<std::string> ReferenceLines(std::string_view bytes, bool lfEndsLine) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  const char* ends = lfEndsLine ? "\r\n" : "\r";
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end adds no empty line: "A\r\n\nB" gives "A", "", "B", or "A", "\nB" when LF ends
  // nothing.
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of(ends, start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(start, std::min<std::size_t>(end - start, 255)));
    // Moves to the line's real end, so characters past 255 are dropped, not carried into another
    // line.
    start = end;
    if (start < bytes.size() && bytes[start] == '\r') {
      ++start;
      if (start < bytes.size() && bytes[start] == '\n') ++start;
    } else if (start < bytes.size()) {
      ++start;  // the lone LF
    }
  }
  return lines;
}

std::string LineAt(const std::vector<std::string>& lines, std::size_t n) {
  return n < lines.size() ? lines[n] : std::string();
}

void WriteWholeFile(const std::string& name, std::string_view bytes) {
  // Truncation matters because inputs share one directory and a shorter one must leave no old
  // tail.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + name);
}

std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace dialbook::fuzz
