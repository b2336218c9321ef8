// The caller's (or the sysop's) keys through the line editor. The first
// input byte picks local or remote mode and the field length; the rest are
// the keys, read field after field until they run out. Each field must be
// what a plain model of the editor gives for the same keys, echoed to the
// right side only, and the console never shows what is typed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorio/line_editor.h"
#include "doorio/testing/fake_platform.h"
#include "fuzz_support.h"

namespace {

using namespace dialbook;

struct Field {
  bool complete = false;  // the keys did not run out before it ended
  std::string text;
  std::string echo;
};

// One field from `keys` starting at `at`, which moves past the keys read.
Field ModelField(const std::string& keys, std::size_t& at, bool local, int maxLen) {
  Field field;
  auto next = [&](uint8_t& key) {
    // A remote "#" never reaches the editor.
    while (at < keys.size() && !local && keys[at] == '#') ++at;
    if (at == keys.size()) return false;
    key = static_cast<uint8_t>(keys[at++]);
    return true;
  };
  for (;;) {
    uint8_t key;
    if (!next(key)) return field;
    uint8_t last = key;
    if (key == 0 || key == 0xE0) {
      if (!next(last)) return field;
      if (last == 0x4B || last == 0x53) key = 8;
    }
    if (key == 8) {
      if (!field.text.empty()) {
        field.text.pop_back();
        field.echo += "\b.\b";
      }
    } else if (key >= ' ' && key <= '~') {
      field.text.push_back(static_cast<char>(key));
      field.echo.push_back(static_cast<char>(key));
    }
    if (last == '\r' || field.text.size() == static_cast<std::size_t>(maxLen)) {
      field.complete = true;
      return field;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool local = (data[0] & 0x80) != 0;
  const int maxLen = (data[0] & 0x7F) % 64 == 0 ? 255 : (data[0] & 0x7F) % 64;
  const std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);

  FakePlatform platform;
  DoorContext context;
  context.localMode = local;
  context.commPort = local ? 0 : 1;
  (local ? platform.keyboardKeys : platform.serialInput) = keys;

  std::size_t at = 0;
  for (int n = 0;; ++n) {
    const Field expected = ModelField(keys, at, local, maxLen);
    const std::string where = "field " + std::to_string(n) + (local ? " (local)" : " (remote)");
    std::string& echo = local ? platform.screen : platform.serial;
    echo.clear();
    std::string text;
    bool complete = true;
    try {
      text = DoorInputLine(platform, context, maxLen);
    } catch (const FakeInputExhausted&) {
      complete = false;
    }
    fuzz::Expect(complete == expected.complete,
                 [&] { return where + ": the keys ran out at another point"; });
    fuzz::ExpectEqual(echo, expected.echo, where + " echo");
    fuzz::ExpectEqual(local ? platform.serial : platform.screen, "", where + " other side");
    fuzz::ExpectEqual(platform.console, "", where + " console");
    if (!complete) break;
    fuzz::ExpectEqual(text, expected.text, where);
  }
  return 0;
}
