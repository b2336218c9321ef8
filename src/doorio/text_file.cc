#include "doorio/text_file.h"

#include "doorio/checked.h"

namespace dialbook {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kBlock = 32 * 1024;

}  // namespace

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
  if (checkedOn_ != nullptr) Check(*checkedOn_, error, file_.path());
}

int TextReader::Peek() {
  if (ended_) return -1;
  if (position_ == buffer_.size()) {
    buffer_.resize(kBlock);
    const long got = file_.Read(buffer_.data(), buffer_.size());
    buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    position_ = 0;
    if (got < 0) Fail(static_cast<int>(-got));
    if (got <= 0) {
      ended_ = true;
      return -1;
    }
  }
  if (buffer_[position_] == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(buffer_[position_]);
}

bool TextReader::AtEnd() { return Peek() < 0; }

std::string TextReader::ReadLine() {
  std::string line;
  for (int ch = Peek(); ch >= 0; ch = Peek()) {
    ++position_;
    if (ch == '\r') {
      if (Peek() == '\n') ++position_;
      break;
    }
    if (ch == '\n' && ends_ == LineEnds::kCrOrLf) break;
    if (line.size() < kMaxTextLength) line.push_back(static_cast<char>(ch));
  }
  return line;
}

int TextWriter::Create(const std::string& path, WriteMode mode) {
  file_.Create(path, mode);
  CheckNow();
  return file_.error();
}

void TextWriter::Write(std::string_view text) {
  file_.Write(text);
  CheckNow();
}

void TextWriter::WriteLine(std::string_view text) {
  file_.Write(text);
  file_.Write("\r\n");
  CheckNow();
}

int TextWriter::Close() {
  const int error = file_.Close();
  CheckNow();
  return error;
}

void TextWriter::CheckNow() {
  if (checkedOn_ != nullptr) Check(*checkedOn_, file_.error(), file_.path());
}

}  // namespace dialbook
