/*
 * Gives a test its own working directory, and helpers whose relative paths land in it. The working
 * directory belongs to the whole process, so nested objects must end in the reverse order of their
 * making.
 */
#include "doorio/testing/temp_dir.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace dialbook {

TempDir::TempDir() {
  // mkdtemp writes the unique name over the six X's, so it needs a string it can change.
  std::string pattern = (std::filesystem::temp_directory_path() / "dialbook-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // Error codes keep the destructor from throwing, which would end the program.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string ListDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name == "Dialbook.cache") continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  // Names "a" and "b" give "a b"; an empty directory gives "".
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace dialbook
