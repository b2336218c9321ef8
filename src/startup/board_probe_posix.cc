/*
 * Checks a list of boards over the network and reports for each one whether it answered and, if
 * not, how it failed. ProbeBoards queues the boards by host and runs worker threads; each worker
 * passes one board to Probe, which resolves the name with LookUp, drops private addresses and
 * tries the rest with TryAddress until one answers. The lookup, each connection attempt and each
 * wait for a first byte get the full timeout separately, so one board can take several timeouts.
 * The workers share the queues, counters and results under one mutex, which they let go while
 * probing.
 */
#include "startup/board_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace dialbook {
namespace {

// Telnet command bytes: IAC opens a command, and the other four are each followed by one option
// byte.
constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;

bool IsPrivate4(uint32_t address) {  // host byte order
  const auto in = [address](uint32_t network, int bits) {
    // The bit count must be from 1 to 32, since a shift by 32 is undefined.
    return (address >> (32 - bits)) == (network >> (32 - bits));
  };
  return in(0x00000000, 8) ||   // "this network"
         in(0x0A000000, 8) ||   // private
         in(0x64400000, 10) ||  // shared (carrier-grade NAT)
         in(0x7F000000, 8) ||   // loopback
         in(0xA9FE0000, 16) ||  // link-local
         in(0xAC100000, 12) ||  // private
         in(0xC0A80000, 16) ||  // private
         in(0xE0000000, 4) ||   // multicast
         in(0xF0000000, 4);     // reserved and broadcast
}

// A file descriptor closed when it goes.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) (void)close(fd_);  // nothing was written that a close could lose
  }
  // A copy would close the same descriptor twice, perhaps after the number had been given to
  // another file.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits for `events` on `fd` until `deadline`; false when the time ran out.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The time left is worked out afresh each round, so signals cannot stretch the wait. It is cut
    // to whole milliseconds, and zero or less ends here because a negative timeout would make poll
    // wait without limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    // An error or a hang-up also counts as ready; the caller learns which from its next call on
    // the socket.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// The refusals of every option the board's first bytes offer.
std::string Refusals(const unsigned char* bytes, std::size_t size) {
  std::string answer;
  // For example FF FD 01 (DO 1) is answered with FF FC 01 (WONT 1), and FF FB 03 (WILL 3) with FF
  // FE 03 (DONT 3). DONT and WONT get no answer.
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] != kIac) continue;
    const unsigned char command = bytes[i + 1];
    if (command == kIac) {  // a data byte FFh
      ++i;
      continue;
    }
    const bool offer = command == kDo || command == kWill;
    const bool withOption = offer || command == kDont || command == kWont;
    // An offer cut off before its option byte is left unanswered.
    if (offer && i + 2 < size) {
      answer += static_cast<char>(kIac);
      answer += static_cast<char>(command == kDo ? kWont : kDont);
      answer += static_cast<char>(bytes[i + 2]);
    }
    // With the loop's own step this passes three bytes for a command with an option and two for
    // one without, so an option byte is not taken for the start of a command.
    i += withOption ? 2 : 1;
  }
  return answer;
}

// One connection to one address of the board, as far as the deadline.
ProbeResult TryAddress(const addrinfo& address, bool telnet, int timeoutMs) {
  // Non-blocking, so that connect returns at once and the deadline governs the wait.
  Socket socket(::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return ProbeResult::kNoConnection;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (connect(socket.fd(), address.ai_addr, address.ai_addrlen) != 0) {
    if (errno == ECONNREFUSED) return ProbeResult::kRefused;
    if (errno != EINPROGRESS) return ProbeResult::kNoConnection;
    if (!WaitFor(socket.fd(), POLLOUT, deadline)) return ProbeResult::kNoConnection;
    // A writable socket only shows that the attempt has ended; SO_ERROR says whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      return ProbeResult::kNoConnection;
    }
    if (error == ECONNREFUSED || error == ECONNRESET) return ProbeResult::kRefused;
    if (error != 0) return ProbeResult::kNoConnection;
  }
  // Without telnet the open connection is the answer, and no byte is awaited.
  if (!telnet) return ProbeResult::kAnswered;
  // The wait for the first byte gets a whole timeout of its own, however long connecting took.
  deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  unsigned char bytes[512];
  for (;;) {
    if (!WaitFor(socket.fd(), POLLIN, deadline)) return ProbeResult::kNoFirstByte;
    const ssize_t got = recv(socket.fd(), bytes, sizeof bytes, 0);
    if (got > 0) {
      // MSG_NOSIGNAL below turns a write to a closed connection into an error instead of a SIGPIPE
      // that could end the process.
      const std::string answer = Refusals(bytes, static_cast<std::size_t>(got));
      // Best effort: the board has answered whether or not it takes them.
      if (!answer.empty()) (void)send(socket.fd(), answer.data(), answer.size(), MSG_NOSIGNAL);
      return ProbeResult::kAnswered;
    }
    if (got == 0) return ProbeResult::kNoFirstByte;  // closed without a byte
    if (errno == ECONNRESET) return ProbeResult::kRefused;
    // An interrupted or empty read goes back to waiting, still under the same deadline.
    if (errno != EINTR && errno != EAGAIN) return ProbeResult::kNoFirstByte;
  }
}

// One lookup of a name, shared by the thread that makes it and the one that
// waits for it: whichever lets go last frees it, so a lookup given up on
// finishes on its own, whenever its resolver answers.
struct PendingLookup {
  // The lookup, host and port are copies set before the thread starts, because the thread may
  // outlive the caller's own.
  NameLookupCall lookup;
  std::string host;
  std::string port;
  // Guards done, status and found.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int status = 0;
  addrinfo* found = nullptr;
  ~PendingLookup() {
    // Reached with a list only when nobody took it, as when the answer came after the timeout. A
    // replacement lookup must therefore return lists that freeaddrinfo can free.
    if (found != nullptr) freeaddrinfo(found);
  }
};

// The board's addresses in `found` (the caller frees them), or why there
// are none: kUnresolved, or kNameTooSlow after the timeout.
std::optional<ProbeResult> LookUp(const BoardAddress& board, const ProbeSettings& settings,
                                  addrinfo*& found) {
  auto pending = std::make_shared<PendingLookup>();
  pending->lookup = settings.lookup ? settings.lookup : NameLookupCall(getaddrinfo);
  pending->host = board.host;
  pending->port = std::to_string(board.port);
  // Detached, because joining would mean waiting for the resolver. The thread holds its own share
  // of the lookup and touches nothing of the caller's.
  std::thread([pending] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // Called without the mutex: the waiting side must take it again to return, so holding it here
    // would defeat the timeout.
    const int status = pending->lookup(pending->host.c_str(), pending->port.c_str(), &hints, &list);
    const std::lock_guard<std::mutex> lock(pending->mutex);
    pending->status = status;
    pending->found = status == 0 ? list : nullptr;
    pending->done = true;
    pending->finished.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(pending->mutex);
  // The predicate covers an answer that came before the wait began, and spurious wakeups.
  if (!pending->finished.wait_for(lock, std::chrono::milliseconds(settings.timeoutMs),
                                  [&pending] { return pending->done; })) {
    return ProbeResult::kNameTooSlow;
  }
  if (pending->status != 0 || pending->found == nullptr) return ProbeResult::kUnresolved;
  // Leaves null behind, so that the list now owned by the caller is not freed a second time.
  found = std::exchange(pending->found, nullptr);
  return std::nullopt;
}

ProbeResult Probe(const BoardAddress& board, const ProbeSettings& settings) {
  addrinfo* found = nullptr;
  if (const std::optional<ProbeResult> none = LookUp(board, settings, found)) return *none;
  // Stands only if every address is skipped. Otherwise the first answer wins, or failing that the
  // result of the last address tried.
  ProbeResult result = ProbeResult::kPrivate;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    // The test is on the resolved address, the very one connected to next, so a public name that
    // points to a private address is skipped too.
    if (!settings.allowPrivate && IsPrivateAddress(address->ai_addr)) continue;
    result = TryAddress(*address, board.telnet, settings.timeoutMs);
    if (result == ProbeResult::kAnswered) break;
  }
  freeaddrinfo(found);
  return result;
}

// Makes one key of spellings that differ only in ASCII case, so that they share a queue.
std::string FoldedHost(const std::string& host) {
  std::string folded = host;
  for (char& ch : folded) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return folded;
}

}  // namespace

std::optional<BoardAddress> ParseBoardAddress(std::string_view text, int defaultPort,
                                              bool telnet) {
  BoardAddress address;
  address.telnet = telnet;
  address.port = defaultPort;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // In "[2001:db8::7]" the bracket closes at index 12, which leaves the 11 characters between.
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    const std::size_t colon = text.find(':');
    // Exactly one colon separates a host from a port.
    if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
      address.host = std::string(text.substr(0, colon));
      port = text.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    } else {
      address.host = std::string(text);  // a bare IPv6 address has more than one colon
    }
  }
  if (address.host.empty() || address.host.find_first_of(" \t/") != std::string::npos) {
    return std::nullopt;
  }
  if (!port.empty()) {
    int number = 0;
    for (char ch : port) {
      // Checked before each multiplication, so number never passes 65539 however many digits
      // follow. "65536" gets through here (6553, then 65536) and fails the range test below.
      if (ch < '0' || ch > '9' || number > 6553) return std::nullopt;
      number = number * 10 + (ch - '0');
    }
    if (number < 1 || number > 65535) return std::nullopt;
    address.port = number;
  }
  return address;
}

std::string ProbeResultText(ProbeResult result, int timeoutSeconds) {
  const std::string seconds = std::to_string(timeoutSeconds) + " s";
  switch (result) {
    case ProbeResult::kAnswered:
      return "answered";
    case ProbeResult::kRefused:
      return "silent (connection refused)";
    case ProbeResult::kNoConnection:
      return "silent (no connection in " + seconds + ")";
    case ProbeResult::kNoFirstByte:
      return "silent (connected, but nothing came in " + seconds + ")";
    case ProbeResult::kUnresolved:
      return "silent (the name has no address)";
    case ProbeResult::kNameTooSlow:
      return "silent (the name's address did not come in " + seconds + ")";
    case ProbeResult::kPrivate:
      return "not checked (a private, loopback or link-local address)";
  }
  // Only a value with no case above gets here.
  return "";
}

bool IsPrivateAddress(const void* sockaddr) {
  const auto* any = static_cast<const struct sockaddr*>(sockaddr);
  if (any->sa_family == AF_INET) {
    const auto* v4 = static_cast<const sockaddr_in*>(sockaddr);
    return IsPrivate4(ntohl(v4->sin_addr.s_addr));
  }
  // A family that cannot be judged counts as private, so it is not connected to unless that is
  // allowed.
  if (any->sa_family != AF_INET6) return true;
  const auto* v6 = static_cast<const sockaddr_in6*>(sockaddr);
  const unsigned char* b = v6->sin6_addr.s6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) || IN6_IS_ADDR_V4COMPAT(&v6->sin6_addr)) {
    return IsPrivate4((uint32_t{b[12]} << 24) | (uint32_t{b[13]} << 16) | (uint32_t{b[14]} << 8) |
                      b[15]);
  }
  return IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) || IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) ||
         IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) || IN6_IS_ADDR_SITELOCAL(&v6->sin6_addr) ||
         IN6_IS_ADDR_MULTICAST(&v6->sin6_addr) || (b[0] & 0xFE) == 0xFC;  // unique local
}

std::vector<ProbeResult> ProbeBoards(const std::vector<BoardAddress>& addresses,
                                     const ProbeSettings& settings,
                                     const std::function<void(std::size_t, std::size_t)>& progress) {
  std::vector<ProbeResult> results(addresses.size(), ProbeResult::kNoConnection);
  // The addresses of each host, checked one after another; the hosts with
  // one waiting and none open are ready for a checking thread.
  std::map<std::string, std::deque<std::size_t>> byHost;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    byHost[FoldedHost(addresses[i].host)].push_back(i);
  }
  std::deque<std::deque<std::size_t>*> ready;
  // The pointers stay good because map elements do not move and nothing is inserted after this.
  for (auto& [host, waiting] : byHost) ready.push_back(&waiting);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t done = 0;
  std::size_t open = 0;  // hosts being checked
  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // An idle worker stays while any host is open, since that host may come back with more
      // addresses.
      changed.wait(lock, [&] { return !ready.empty() || open == 0; });
      if (ready.empty()) return;  // and nothing open: nothing more will come
      std::deque<std::size_t>* host = ready.front();
      ready.pop_front();
      const std::size_t index = host->front();
      // The host is now out of the ready queue, which is what keeps a second worker from
      // connecting to it meanwhile.
      host->pop_front();
      ++open;
      lock.unlock();
      const ProbeResult result = Probe(addresses[index], settings);
      lock.lock();
      results[index] = result;
      --open;
      ++done;
      // Goes to the back, so the other waiting hosts get their turn first.
      if (!host->empty()) ready.push_back(host);
      // Called with the mutex held: calls never overlap and done rises by one each time, but a
      // slow callback holds up the other workers.
      if (progress) progress(done, addresses.size());
      changed.notify_all();
    }
  };
  // At least one worker and no more than there are hosts; an empty list starts none and returns an
  // empty result.
  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(settings.connections, 1)),
                            byHost.size());
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work);
  // The workers use this function's locals by reference, so all must end before it returns.
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace dialbook
