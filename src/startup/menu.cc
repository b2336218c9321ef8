/*
 * Takes a caller from the welcome screen through the menu loop to the goodbye screen, drawing the
 * ANSI or the plain version of each display file as the context's ansiGraphics says. The loop
 * hands the same working record by reference to whichever listing operation a key picks, so what
 * one leaves in it the next one finds.
 */
#include "startup/menu.h"

#include <cctype>

#include "doorio/display_file.h"
#include "doorio/door_io.h"
#include "doorio/screen_codes.h"
#include "listings/door_file_names.h"
#include "store/add_listing.h"
#include "store/changes/change_session.h"
#include "store/delete_listing.h"
#include "store/edit_listing.h"
#include "store/view_listings.h"

namespace dialbook {
namespace {

constexpr const char* kPressEnter = "Press  <ENTER>  To Continue...";

void ShowGoodbye(Platform& platform, const DoorContext& context, const DoorConfig& config) {
  DoorWrite(platform, context, kClearScreen);
  ShowDisplayFile(platform, context, context.ansiGraphics ? kHeaderAnsiFileName : kHeaderTextFileName);
  DoorStatusLine(platform, context, "Please Wait while ", config.hostBoardName, " Reloads.");
  DoorWriteLn(platform, context, kPressEnter);
  // Only a carriage return ends the wait; other keys are read and dropped.
  while (DoorReadKey(platform, context) != '\r') {
  }
}

}  // namespace

void ShowWelcome(Platform& platform, const DoorContext& context) {
  DoorWrite(platform, context, kClearScreen);
  ShowDisplayFile(platform, context, context.ansiGraphics ? "header.ans" : "header.asc");
  DoorWriteLn(platform, context, "");
  DoorWriteLn(platform, context, "Welcome to Dialbook!");
  DoorWriteLn(platform, context, kPressEnter);
  if (context.localMode) {
    (void)KeyboardReadLine(platform, 4);  // only waits for Enter
  } else {
    (void)DoorReadKey(platform, context);  // any key goes on
  }
}

void RunMainMenu(Platform& platform, const DoorContext& context, const DoorConfig& config,
                 ListingRecord& working, const std::string& changeProblem) {
  for (;;) {
    DoorWrite(platform, context, kClearScreen);
    ShowDisplayFile(platform, context, context.ansiGraphics ? kMenuAnsiFileName : kMenuTextFileName);
    DoorWrite(platform, context, "      Please Enter Your Selection: ");
    // Folded to upper case because the cases below list capitals only: 'e' arrives as 'E'.
    const int key = std::toupper(DoorReadKey(platform, context));
    DoorWrite(platform, context, kClearScreen);
    // Only whether changeProblem is empty counts here; its text is not shown, the caller gets
    // kChangesRefused instead. V and Q pass, so a user who cannot change the list can still view
    // it and leave.
    if (!changeProblem.empty() && (key == 'A' || key == 'E' || key == 'D')) {
      RefuseChange(platform, context, kChangesRefused);
      continue;
    }
    switch (key) {
      case 'A':
        AddListing(platform, context, config, working);
        break;
      case 'E':
        EditListing(platform, context, config, working);
        break;
      case 'D':
        DeleteListing(platform, context, config, working);
        break;
      case 'V':
        ViewListings(platform, context, config, working);
        break;
      case 'Q':
        ShowGoodbye(platform, context, config);
        // Must be a return: a break would leave only the switch, and the menu would be drawn again
        // after the goodbye.
        return;
      default:
        break;  // any other key shows the menu again
    }
  }
}

}  // namespace dialbook
