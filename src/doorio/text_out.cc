/*
 * Gathers text in one string, which is the write buffer when there is a descriptor and the whole
 * result when there is none.
 */
#include "doorio/text_out.h"

#include <cerrno>

#include "doorio/file_ops.h"

namespace dialbook {

TextOut::TextOut(FileSystem& files, int fd) : files_(&files), fd_(fd) {
  held_.reserve(kBufferSize);
}

TextOut::TextOut() : fd_(-1) {}

TextOut::~TextOut() { flush(); }

TextOut& TextOut::operator<<(std::string_view text) {
  if (failed_) return *this;
  held_.append(text);
  if (fd_ >= 0 && held_.size() >= kBufferSize) flush();
  return *this;
}

void TextOut::flush() {
  if (fd_ < 0 || failed_ || held_.empty()) return;
  if (const int error = WriteAll(*files_, fd_, held_); error != 0) {
    errno = error;
    failed_ = true;
  }
  // After a failed write the text is dropped too, not kept for another try.
  held_.clear();
}

}  // namespace dialbook
