#include "doorio/testing/fault_injection.h"

#include <strings.h>

namespace dialbook {
namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

ScopedFault::ScopedFault() {
  SetFaultHook([this](FileCall call, const std::string& path) {
    const std::string name = BaseName(path);
    seen_.push_back({call, name});
    for (const Rule& rule : rules_) {
      if (rule.call == call && SameName(rule.name, name) && callsSeen(call, name) >= rule.nth) {
        return rule.error;
      }
    }
    return 0;
  });
}

ScopedFault::~ScopedFault() { SetFaultHook(nullptr); }

ScopedFault& ScopedFault::Fail(FileCall call, const std::string& name, int error, int nth) {
  rules_.push_back({call, name, error, nth});
  return *this;
}

int ScopedFault::callsSeen(FileCall call, const std::string& name) const {
  int count = 0;
  for (const Seen& seen : seen_) count += seen.call == call && SameName(seen.name, name);
  return count;
}

}  // namespace dialbook
