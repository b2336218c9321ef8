/*
 * Copies a text file to the caller line by line; the two entry points share one loop and differ in
 * whether the reader is checked.
 */
#include "doorio/display_file.h"

#include "doorio/door_io.h"
#include "doorio/text_file.h"

namespace dialbook {
namespace {

void Show(TextReader& file, Platform& platform, const DoorContext& context,
          const std::string& name) {
  // Ends quietly on a failed open that the unchecked reader hands back.
  if (file.Open(name) != 0) return;
  while (!file.AtEnd()) DoorWriteLn(platform, context, file.ReadLine());
}

}  // namespace

void ShowDisplayFile(Platform& platform, const DoorContext& context, const std::string& name) {
  TextReader file(Checked(platform));
  Show(file, platform, context, name);
}

void ShowDisplayFileUnchecked(Platform& platform, const DoorContext& context,
                              const std::string& name) {
  TextReader file(Unchecked(platform.Env().Files()));
  Show(file, platform, context, name);
}

}  // namespace dialbook
