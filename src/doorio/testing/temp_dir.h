// Tests' working directory: a fresh temporary directory that the test runs
// in (the door keeps its files in the current directory), removed afterwards.
#pragma once

#include <string>

namespace dialbook {

class TempDir {
 public:
  TempDir();   // creates the directory and changes into it
  ~TempDir();  // changes back and removes it with everything in it
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Whole-file helpers for test fixtures and assertions.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);  // "" for a missing file
bool Exists(const std::string& path);
// Names in the directory, sorted, without "." and "..", and without the
// outputs' derived cache (Dialbook.cache), which is no part of the store.
std::string ListDir(const std::string& dir = ".");

}  // namespace dialbook
