// Text files as the door reads and writes them: lines end at CR (an LF right
// after it is skipped), a line is cut at 255 characters, Ctrl-Z ends the file,
// reading past the end gives empty lines. Every reader of the door uses this.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "doorio/checked.h"
#include "doorio/file_ops.h"
#include "doorio/platform.h"

namespace dialbook {

inline constexpr std::size_t kMaxTextLength = 255;

enum class LineEnds {
  kCr,       // the door's own files: a lone LF stays in the text
  kCrOrLf,   // files from elsewhere (DOOR.SYS, Dbk.cfg): a lone LF ends a line too
};

// Reads lines. Checked, every failure ends the program with a report;
// unchecked, failures are the caller's to see.
class TextReader {
 public:
  explicit TextReader(FailurePolicy failures) : failures_(failures), file_(failures.files()) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();  // the block goes to the next reader

  // 0 or errno.
  int Open(const std::string& path, LineEnds ends = LineEnds::kCr);
  bool isOpen() const { return file_.isOpen(); }
  // What fstat gave of the file opened.
  const struct stat& opened() const { return file_.opened(); }
  // True when nothing is left before Ctrl-Z or the end of the file (also
  // when the file is not open).
  bool AtEnd();
  // When the reading stopped at a Ctrl-Z: steps over it, so that what the
  // file holds after it can be read too, and returns true. False otherwise
  // (the file's own end, an error).
  bool PassCtrlZ();
  // Before the first line is read: when the file begins with `mark` (a
  // byte-order mark), steps over it, so that it takes none of the first
  // line's kMaxTextLength characters, and returns true.
  bool PassMark(std::string_view mark);
  std::string ReadLine();
  // The same into `line`, whose storage is kept: reading a line no longer
  // than one it held before allocates nothing.
  void ReadLine(std::string& line);
  // The first read error (errno), 0 when none.
  int error() const { return error_; }

 private:
  int Peek();  // next byte, or -1 at the end
  void Fail(int error);

  FailurePolicy failures_;
  InputFile file_;
  LineEnds ends_ = LineEnds::kCr;
  // One block of the file, taken whole by each read; never cleared first,
  // since a listing file reader fills a few hundred bytes of it. Blocks of
  // readers that are done are handed on, so a walk over every listing file
  // allocates none.
  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

// Writes lines with CR LF. Checked, every failure ends the program;
// unchecked, error() and Close() tell.
class TextWriter {
 public:
  explicit TextWriter(FailurePolicy failures) : failures_(failures), file_(failures.files()) {}

  int Create(const std::string& path, WriteMode mode,
             NameLookup lookup = NameLookup::kAnyCase, const std::string& modeOf = "");
  void WriteLine(std::string_view text);
  // Bytes as they are, their line ends included.
  void Write(std::string_view bytes);
  // Bytes of another file appended, as OutputFile::Copy.
  void Copy(int from, uint64_t offset, uint64_t size);
  int Close();
  int error() const { return file_.error(); }
  const OutputFile& file() const { return file_; }
  // Nothing written yet: what comes next is the file's first line.
  bool atStart() const { return atStart_; }

 private:
  void CheckNow();

  FailurePolicy failures_;
  OutputFile file_;
  bool atStart_ = true;
};

}  // namespace dialbook
