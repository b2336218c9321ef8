// Makes chosen file calls fail in tests, over the real calls: for example
// "renaming to Users.Idx fails with error 5" or "the third write fails with
// ENOSPC". Removed when it goes out of scope.
#pragma once

#include <string>
#include <vector>

#include "doorio/file_ops.h"

namespace dialbook {

class ScopedFault {
 public:
  ScopedFault();
  ~ScopedFault();
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

  // Calls of kind `call` on a path whose file name matches `name` (ASCII case
  // ignored) fail with `error`, starting with the `nth` such call (1-based).
  ScopedFault& Fail(FileCall call, const std::string& name, int error, int nth = 1);

  int callsSeen(FileCall call, const std::string& name) const;

 private:
  struct Rule {
    FileCall call;
    std::string name;
    int error;
    int nth;
  };
  struct Seen {
    FileCall call;
    std::string name;
  };
  std::vector<Rule> rules_;
  std::vector<Seen> seen_;
};

}  // namespace dialbook
