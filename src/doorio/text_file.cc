#include "doorio/text_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "doorio/checked.h"

namespace dialbook {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kBlock = 32 * 1024;

// Blocks of readers that are done, for the next ones. A few are kept: the
// index and one listing file are open together at most, with a display or
// drop file now and then.
// Never destroyed, so that a reader ended late in the program's exit finds it.
std::vector<std::unique_ptr<char[]>>& SpareBlocks() {
  static auto* spare = new std::vector<std::unique_ptr<char[]>>();
  return *spare;
}

constexpr std::size_t kSpareBlocks = 4;

// The first CR, Ctrl-Z (or LF, when `lfEnds`) in [begin, end), or `end`:
// each looked for with memchr, which takes a short line in a step or two.
const char* LineStop(const char* begin, const char* end, bool lfEnds) {
  const char* stop = end;
  const auto narrow = [&](char ch) {
    if (const void* at = std::memchr(begin, ch, static_cast<std::size_t>(stop - begin))) {
      stop = static_cast<const char*>(at);
    }
  };
  narrow('\r');
  narrow(kCtrlZ);
  if (lfEnds) narrow('\n');
  return stop;
}

}  // namespace

TextReader::~TextReader() {
  if (block_ && SpareBlocks().size() < kSpareBlocks) SpareBlocks().push_back(std::move(block_));
}

int TextReader::Open(const std::string& path, LineEnds ends) {
  ends_ = ends;
  const int error = file_.Open(path);
  if (error != 0) {
    ended_ = true;
    Fail(error);
  }
  return error;
}

void TextReader::Fail(int error) {
  if (error_ == 0) error_ = error;
  failures_.Check(error, file_.path(), file_.isOpen() ? "read" : "open");
}

int TextReader::Peek() {
  if (ended_) return -1;
  if (position_ == size_) {
    if (!block_ && !SpareBlocks().empty()) {
      block_ = std::move(SpareBlocks().back());
      SpareBlocks().pop_back();
    }
    if (!block_) block_.reset(new char[kBlock]);
    const long got = file_.Read(block_.get(), kBlock);
    size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    position_ = 0;
    if (got < 0) Fail(static_cast<int>(-got));
    if (got <= 0) {
      ended_ = true;
      return -1;
    }
  }
  if (block_[position_] == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(block_[position_]);
}

bool TextReader::AtEnd() { return Peek() < 0; }

bool TextReader::PassCtrlZ() {
  if (!ended_ || error_ != 0 || !block_ || position_ >= size_ || block_[position_] != kCtrlZ) {
    return false;
  }
  ++position_;
  ended_ = false;
  return true;
}

bool TextReader::PassMark(std::string_view mark) {
  if (Peek() < 0 || size_ - position_ < mark.size() ||
      std::string_view(block_.get() + position_, mark.size()) != mark) {
    return false;
  }
  position_ += mark.size();
  return true;
}

std::string TextReader::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void TextReader::ReadLine(std::string& line) {
  line.clear();
  const bool lfEnds = ends_ == LineEnds::kCrOrLf;
  while (Peek() >= 0) {
    // The text up to the next line end or Ctrl-Z in this block goes in whole.
    const char* const begin = block_.get() + position_;
    const char* const end = block_.get() + size_;
    const char* const stop = LineStop(begin, end, lfEnds);
    const std::size_t room = kMaxTextLength - line.size();
    line.append(begin, std::min<std::size_t>(room, static_cast<std::size_t>(stop - begin)));
    position_ += static_cast<std::size_t>(stop - begin);
    if (stop == end || *stop == kCtrlZ) continue;  // the next block, or the end
    ++position_;
    if (*stop == '\r' && Peek() == '\n') ++position_;
    break;
  }
}

int TextWriter::Create(const std::string& path, WriteMode mode, NameLookup lookup,
                       const std::string& modeOf) {
  file_.Create(path, mode, lookup, modeOf);
  CheckNow();
  return file_.error();
}

void TextWriter::WriteLine(std::string_view text) {
  atStart_ = false;
  file_.Write(text);
  file_.Write("\r\n");
  CheckNow();
}

void TextWriter::Write(std::string_view bytes) {
  if (!bytes.empty()) atStart_ = false;
  file_.Write(bytes);
  CheckNow();
}

void TextWriter::Copy(int from, uint64_t offset, uint64_t size) {
  if (size > 0) atStart_ = false;
  file_.Copy(from, offset, size);
  CheckNow();
}

int TextWriter::Close() {
  const int error = file_.Close();
  CheckNow();
  return error;
}

void TextWriter::CheckNow() {
  failures_.Check(file_.error(), file_.path(), file_.failedCall());
}

}  // namespace dialbook
