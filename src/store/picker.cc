/*
 * Finds out whether a caller has listings to pick from, and turns a typed number into a listing's
 * place among all those shown. PickListing works in showings: each turn of its outer loop starts
 * again at the first name, may take a number at a full page, and otherwise asks after the last
 * name. An answer that fails the final range check leads to another showing.
 */
#include "store/picker.h"

#include "doorio/door_io.h"
#include "doorio/line_editor.h"
#include "listings/ftn_address.h"
#include "listings/user_index.h"
#include "store/change_refusal.h"

namespace dialbook {

std::optional<IndexEntry> OwnEntryToPick(Platform& platform, const DoorContext& context,
                                         LeaveKey leave) {
  FileSystem& files = platform.Env().Files();
  if (RefuseUnreadableIndex(platform, context, IndexProblem(files))) return std::nullopt;
  // Another board's entry is never a caller's, whatever the caller is called.
  const std::optional<IndexEntry> entry = RemoteOwnerOf(context.callerName)
                                              ? std::nullopt
                                              : FindUserEntry(Unchecked(files), context.callerName);
  // An entry whose count is below 1 holds none.
  if (entry && entry->listingCount >= 1) return entry;
  DoorWriteLn(platform, context, MessageLine("You Have No Entries In The BBS List!", kGrey));
  if (leave == LeaveKey::kAny) {
    DoorWriteLn(platform, context, MessageLine("Press Any Key To Continue"));
    (void)DoorReadKey(platform, context);
  } else {
    DoorWriteLn(platform, context, MessageLine("Press Return To Continue"));
    // Other keys are read and dropped until Return comes.
    while (DoorReadKey(platform, context) != '\r') {
    }
  }
  return std::nullopt;
}

std::optional<int> PickListing(Platform& platform, const DoorContext& context,
                               const PickerStyle& style, int count, const PickerName& nameOf) {
  const auto ask = [&](const char* question) {
    if (style.askAt.empty()) {
      DoorWriteLn(platform, context, " ");
    } else {
      DoorWrite(platform, context, style.askAt);
    }
    DoorWrite(platform, context, question);
    return DoorInputLine(platform, context, kAnswerWidth);
  };
  const auto stopsPick = [&](const std::string& answer) {
    // An empty std::function throws when called, so it is tested first.
    return style.takesAnswer && style.takesAnswer(answer);
  };
  for (;;) {
    if (style.clears) DoorWrite(platform, context, kClearScreen);
    if (style.yellowLine) DoorWriteLn(platform, context, kYellow);
    int shown = 0;      // names shown in this showing
    int pageStart = 0;  // names shown before this page
    int slot = 1;
    std::optional<int> taken;  // a number answered at a full page
    std::string name;
    while (!taken && nameOf(shown + 1, name)) {
      ++shown;
      if (style.paged) DoorWrite(platform, context, SlotPosition(slot, style.firstRow));
      DoorWriteLn(platform, context, PickerLabel(style.numberedOnPage ? slot : shown, name));
      ++slot;
      // `slot` is already the next free one, so the page question comes once the 40th name has
      // made it 41.
      if (!style.paged || slot <= kPageSlots) continue;
      for (;;) {
        const std::string answer = ask(style.askPage);
        if (answer.empty()) {
          slot = 1;
          pageStart = shown;
          DoorWrite(platform, context, kClearScreen);
          DoorWrite(platform, context, style.pageTop);
          break;
        }
        if (stopsPick(answer)) return std::nullopt;
        const int value = ParseNumber(answer).value;
        // Only the value counts here, not whether the answer was a number, so "abc", which reads
        // as 0, quits too.
        if (value == 0) return std::nullopt;
        if (!style.pageAsksAgain) {
          // Ends the showing without the last question; 99 out of 50 listings then fails the final
          // check, and the names are shown again.
          taken = value;
          break;
        }
        if (value >= 1 && value <= kPageSlots) return pageStart + value;
      }
    }
    // Numbers on a page run to the last name shown on it.
    const int last = style.numberedOnPage ? slot - 1 : count;
    // A negative number taken at a page still gets the last question.
    if (!taken || *taken < 1) {
      ParsedNumber number;
      do {
        const std::string answer = ask(style.askLast);
        if (stopsPick(answer)) return std::nullopt;
        number = ParseNumber(answer);
        if (!style.lastWantsNumber) number.ok = true;
      } while (style.lastAsksAgain && (!number.ok || number.value < 0 || number.value > last));
      if (number.ok && number.value == 0) return std::nullopt;
      // A negative answer, or one that is no number where one is wanted, becomes 0, which the
      // check below turns down.
      if (number.ok && number.value >= 1) taken = number.value;
      else taken = 0;
    }
    // With 45 names numbered on each page, the second page leaves `slot` at 6, so `last` is 5, and
    // an answer of 3 gives 40 + 3 = 43.
    if (*taken >= 1 && *taken <= last) return (style.numberedOnPage ? pageStart : 0) + *taken;
  }
}

}  // namespace dialbook
