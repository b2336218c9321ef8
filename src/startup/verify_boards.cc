/*
 * Turns the counted listings into a list of addresses, has them probed, prints one line a board
 * and hands the outcomes over to be stored. ReadBoards fills two vectors that stay in step:
 * addresses[i] is what ProbeBoards checks for boards[i], and results[i] is the answer for both.
 * Listings without a usable address leave that path early and survive only as the count `none`.
 * Reading needs the change lock, probing runs without it, and takeTheList must have it back before
 * StoreCheckResults runs.
 */
#include "startup/verify_boards.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bulletins/door_settings.h"
#include "doorio/decoders/shell_text.h"
#include "listings/listing_dates.h"
#include "listings/listing_files.h"
#include "listings/listing_ids.h"
#include "listings/user_index.h"
#include "startup/board_probe.h"
#include "store/sysop_changes.h"

namespace dialbook {
namespace {

struct Board {
  // Two columns in one string, the stable id and the name by position with a tab between, so
  // BoardLine adds three more columns, not four.
  std::string shownId;  // as --list shows it
  CheckedBoard checked;
  std::string address;  // as the listing gives it, "" for none
};

// The board's name and address are text from a listing, so they go through AppendShellText;
// shownId and `result` are appended as they stand. A missing address prints as "-", which keeps
// the column filled.
std::string BoardLine(const Board& board, const std::string& result) {
  std::string line = board.shownId + "\t";
  AppendShellText(line, board.checked.boardName);
  line += "\t";
  AppendShellText(line, board.address.empty() ? "-" : board.address);
  return line + "\t" + result + "\n";
}

// The counted listings in index order: those with an address to check are
// kept, each beside its address in `addresses`; the line of each other is
// printed at once, so a directory of dial-up boards is never held.
std::vector<Board> ReadBoards(Platform& platform, std::vector<BoardAddress>& addresses,
                              std::size_t& none, TextOut& out) {
  std::vector<Board> boards;
  IndexScanner index(Checked(platform));
  IndexEntry entry;
  ListingRecord record;
  while (index.Next(entry)) {
    for (int n = 1; n <= entry.listingCount; ++n) {
      Board board;
      board.checked.file = ListingFileName(RecordNumberText(entry), n);
      // The record outlives the pass, so it is emptied first: a listing that cannot be read must
      // not go on with the fields of the one before it.
      record = ListingRecord{};
      (void)TryReadListing(platform.Env().Files(), board.checked.file, record);  // unread, it has no address
      board.checked.id = record.id;
      board.checked.boardName = record.boardName;
      // As --list shows it: the stable id ("-" for none yet), then the name
      // by position.
      board.shownId = (record.id.empty() ? "-" : record.id) + "\t" + ListingIdText(entry, n);
      // Telnet wins when both are given. One flag picks the text, the default port (23 or 22) and
      // the way it is parsed; a telnet address that does not parse is not replaced by the SSH one.
      const bool telnet = !record.telnet.empty();
      board.address = telnet ? record.telnet : record.ssh;
      const std::optional<BoardAddress> address =
          board.address.empty() ? std::nullopt
                                : ParseBoardAddress(board.address, telnet ? 23 : 22, telnet);
      if (address) {
        // Both vectors grow together or not at all, since VerifyBoards pairs them by position.
        addresses.push_back(*address);
        boards.push_back(std::move(board));
        continue;
      }
      ++none;
      out << BoardLine(board, board.address.empty() ? "no address"
                                                    : "no address (not host or host:port)");
    }
  }
  return boards;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void VerifyBoards(Platform& platform, const DoorConfig& config, ChangeLock& lock,
                  const std::function<void()>& takeTheList, TextOut& out) {
  FileSystem& files = platform.Env().Files();
  const VerifySettings settings = LoadDoorSettings(files).verify;
  std::vector<BoardAddress> addresses;
  std::size_t answered = 0, silent = 0, none = 0, skipped = 0;
  std::vector<Board> boards = ReadBoards(platform, addresses, none, out);
  // Shows the lines printed so far before the probing, which can take long.
  out.flush();
  lock.Release();  // callers change the list while the boards are checked

  ProbeSettings probe;
  probe.timeoutMs = settings.timeoutSeconds * 1000;
  probe.connections = settings.connections;
  probe.allowPrivate = settings.allowPrivate;
  // Standard error is asked, not `out`, so the progress still shows when the results go to a file.
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const std::vector<ProbeResult> results =
      ProbeBoards(addresses, probe, [&](std::size_t done, std::size_t total) {
        if (!terminal) return;
        const std::string line = "\rchecking the boards: " + std::to_string(done) + " of " +
                                 std::to_string(total);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
      });
  if (terminal && !addresses.empty()) std::fputs("\r\x1b[K", stderr);

  std::vector<CheckedBoard> checked;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    Board& board = boards[i];
    const ProbeResult found = results[i];
    out << BoardLine(board, ProbeResultText(found, settings.timeoutSeconds));
    // A private address was not probed, so it counts neither as answered nor as silent and is left
    // out of what is stored.
    if (found == ProbeResult::kPrivate) {
      ++skipped;
      continue;
    }
    board.checked.answered = found == ProbeResult::kAnswered;
    ++(board.checked.answered ? answered : silent);
    // Moved from last: the printed line and the counters above still needed the board.
    checked.push_back(std::move(board.checked));
  }
  std::string summary = Plural(answered, "board answered", "boards answered") + ", " +
                        std::to_string(silent) + " silent, " + std::to_string(none) +
                        " without an address";
  if (skipped > 0) {
    summary += ", " + std::to_string(skipped) +
               " not checked (private addresses; [verify] allow_private = yes checks them)";
  }
  takeTheList();
  StoreCheckResults(platform, config, checked, TodayUtc());
  out << summary << "\n";
}

}  // namespace dialbook
