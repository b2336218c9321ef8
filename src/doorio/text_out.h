// What the sysop's commands print: text to a descriptor (standard output or
// error), held in a small buffer, or kept in memory for a test to read. It
// stands where an iostream would: a stream's locale costs every start of the
// program most of a megabyte of memory, which a door started per caller
// does not spend on a few lines of text.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "doorio/file_system.h"

namespace dialbook {

class TextOut {
 public:
  // Text for descriptor `fd`, written when the buffer fills, at flush() and
  // at the end.
  TextOut(FileSystem& files, int fd);
  // Text kept in memory: text() gives all of it.
  TextOut();
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  TextOut& operator<<(std::string_view text);
  TextOut& operator<<(const char* text) { return *this << std::string_view(text); }
  TextOut& operator<<(const std::string& text) { return *this << std::string_view(text); }
  TextOut& operator<<(char ch) { return *this << std::string_view(&ch, 1); }
  template <std::integral Number>
    requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
  TextOut& operator<<(Number number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

  // Writes what the buffer holds. A refused write leaves errno saying why
  // and the object false from then on; nothing more is written.
  void flush();
  // True while every write so far was taken whole.
  explicit operator bool() const { return !failed_; }
  // All the text of an object kept in memory.
  const std::string& text() const { return held_; }

 private:
  static constexpr std::size_t kBufferSize = 16384;
  FileSystem* files_ = nullptr;
  int fd_;
  bool failed_ = false;
  std::string held_;
};

}  // namespace dialbook
