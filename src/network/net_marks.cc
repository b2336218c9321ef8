#include "network/net_marks.h"

#include <cerrno>
#include <cstring>

#include "doorio/file_ops.h"

namespace dialbook {

Mark ReadMark(FileSystem& files, const std::string& path) {
  Mark mark;
  InputFile file(files);
  if (const int error = file.Open(path); error != 0) {
    if (error != ENOENT) mark.problem = path + ": cannot be read (" + std::strerror(error) + ")";
    return mark;
  }
  char block[32];
  std::string text;
  for (long got; (got = file.Read(block, sizeof block)) != 0;) {
    if (got < 0) {
      mark.problem = path + ": cannot be read (" + std::strerror(static_cast<int>(-got)) + ")";
      return mark;
    }
    text.append(block, static_cast<std::size_t>(got));
    if (text.size() > 24) break;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
    mark.problem = path + ": is not one number";
    return mark;
  }
  mark.value = std::stoull(text);
  return mark;
}

int WriteMark(FileSystem& files, const std::string& path, uint64_t value) {
  OutputFile file(files);
  if (const int error = file.Create(path, WriteMode::kReplace, NameLookup::kExact); error != 0) {
    return error;
  }
  (void)file.Write(std::to_string(value) + "\r\n");  // a failure is kept for Close
  return file.Close();
}

}  // namespace dialbook
