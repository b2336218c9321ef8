// What every fuzz target shares: one working directory for the files a
// target writes (the door reads its files from the current directory), a
// check that stops the run with a message, and an independent line splitter
// that the door's readers are compared against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dialbook::fuzz {

// Changes, once per process, into a fresh temporary directory that is
// removed at exit. Every call after the first does nothing.
void EnterWorkDirectory();

// Ends the run as a crash, so the fuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

inline void Expect(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

// The same, with the message made only when the check fails: a check run
// for every byte or every call must not build its message each time.
template <typename Message>
requires std::is_invocable_r_v<std::string, Message>
void Expect(bool condition, Message&& what) {
  if (!condition) Fail(what());
}

// Two texts must be equal; on failure both are printed escaped.
void ExpectEqual(std::string_view actual, std::string_view expected, const std::string& what);

// Printable form of a byte string: \xHH for everything outside space to "~".
std::string Escaped(std::string_view bytes);

// The lines of a text file's bytes, read by the door's rules but written
// without its reader: a line ends at CR (one LF after it belongs to it) or,
// when `lfEndsLine`, at a lone LF; the first Ctrl-Z ends the file; a line
// keeps its first 255 characters.
std::vector<std::string> ReferenceLines(std::string_view bytes, bool lfEndsLine);

// Line `n` (0-based) of `lines`, or "" past the last one.
std::string LineAt(const std::vector<std::string>& lines, std::size_t n);

// The whole file, for targets that write one from the input.
void WriteWholeFile(const std::string& name, std::string_view bytes);
std::string ReadWholeFile(const std::string& name);

}  // namespace dialbook::fuzz
