/*
 * Tests the probing against real sockets on loopback addresses, and the address parsing and
 * private-range test against tables. A Listener plays the board: each test gives it a function
 * that greets, stays silent, counts or records, and then compares what ProbeBoards returns with
 * what that behaviour should lead to. The served functions run in the listener's threads, so
 * whatever they share with the test is locked or atomic. Timeouts are short, and the pauses in the
 * boards are chosen to fall clearly on one side of them.
 */
#include "startup/board_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dialbook {
namespace {

using namespace std::string_literals;

// A listener on a loopback address and a free port (the system picks it),
// serving every connection it accepts with `serve` in a thread of its own.
// It stops, and waits for its connections, when it goes.
class Listener {
 public:
  // With accepts false the port is open but nobody takes connections from its queue, which is kept
  // as short as the system allows.
  explicit Listener(std::function<void(int fd)> serve, const char* address = "127.0.0.1",
                    bool accepts = true)
      : serve_(std::move(serve)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    inet_pton(AF_INET, address, &where.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    EXPECT_EQ(listen(fd_, accepts ? 64 : 0), 0);
    socklen_t size = sizeof where;
    // Port 0 asked for any free port; this reads back the one that was given.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size);
    port_ = ntohs(where.sin_port);
    // A byte in this pipe wakes the accepting thread, which otherwise sleeps in poll without a
    // timeout.
    EXPECT_EQ(pipe(stop_), 0);
    // Started last, since the thread uses both the socket and the pipe.
    if (accepts) accepting_ = std::thread([this] { Accept(); });
  }
  // The order matters: the accepting thread is joined first because it adds to connections_, then
  // the connections, and only then are the descriptors closed that those threads use.
  ~Listener() {
    (void)write(stop_[1], "x", 1);
    if (accepting_.joinable()) accepting_.join();
    for (std::thread& connection : connections_) connection.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
  }
  int port() const { return port_; }

 private:
  void Accept() {
    for (;;) {
      pollfd entries[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(entries, 2, -1) < 0) continue;
      // Looked at before the socket, so a stop wins over a connection still waiting.
      if (entries[1].revents != 0) return;
      const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // The connection is closed here once serve_ returns, so a served function must not close it
      // itself. Several can run at the same time.
      connections_.emplace_back([this, connection] {
        serve_(connection);
        close(connection);
      });
    }
  }

  std::function<void(int)> serve_;
  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread accepting_;
  std::vector<std::thread> connections_;
};

// Everything the other side sends until it closes (or a second passes).
std::string ReadToEnd(int fd) {
  std::string bytes;
  char block[256];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    // The second is allowed for each read, not for the whole, so a side that keeps sending can
    // hold this longer.
    if (poll(&entry, 1, 1000) <= 0) return bytes;
    const ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

void Greets(int fd) { (void)write(fd, "Welcome\r\n", 9); }
// Holds the connection open until the probe hangs up. Its one-second limit is well beyond the 300
// ms of Quick, so there it is the probe that gives up first.
void SaysNothing(int fd) { (void)ReadToEnd(fd); }

// Private addresses are allowed because every listener here is on loopback, which would otherwise
// be skipped without a connection.
ProbeSettings Quick() {
  ProbeSettings settings;
  settings.timeoutMs = 300;
  settings.allowPrivate = true;
  return settings;
}

TEST(ProbeBoards, AnswersSilencesRefusalsAndHangs) {
  Listener greets(Greets);
  Listener silent(SaysNothing);
  // Returns at once, so the connection closes without a byte having been sent.
  Listener closes([](int) {});
  // A port with no listener: its connections are refused.
  int refusedPort = 0;
  {
    Listener gone(SaysNothing, "127.0.0.1", false);
    // The listener goes at the end of this block and frees its port, while the number is kept for
    // the rows below.
    refusedPort = gone.port();
  }
  // A listener that never accepts and whose queue is full: a connection to
  // it never opens.
  Listener full(SaysNothing, "127.0.0.1", false);
  std::vector<int> queued;
  // Non-blocking, because those that find no room in the queue would otherwise hang the test
  // itself.
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(full.port()));
    inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
    (void)connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    // Kept open until the end, so that they go on filling the queue while the boards are probed.
    queued.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the queue fills

  const struct {
    const char* name;
    BoardAddress address;
    ProbeResult result;
  } rows[] = {
      {"telnet, a greeting", {"127.0.0.1", greets.port(), true}, ProbeResult::kAnswered},
      {"telnet, nothing said", {"127.0.0.1", silent.port(), true}, ProbeResult::kNoFirstByte},
      {"telnet, closed at once", {"127.0.0.1", closes.port(), true}, ProbeResult::kNoFirstByte},
      {"ssh, nothing said: the connection opened", {"127.0.0.1", silent.port(), false},
       ProbeResult::kAnswered},
      {"refused", {"127.0.0.1", refusedPort, true}, ProbeResult::kRefused},
      {"ssh, refused", {"127.0.0.1", refusedPort, false}, ProbeResult::kRefused},
      {"hangs", {"127.0.0.1", full.port(), true}, ProbeResult::kNoConnection},
  };
  // All rows name the same host, so they are probed one after another and do not disturb each
  // other.
  std::vector<BoardAddress> addresses;
  for (const auto& row : rows) addresses.push_back(row.address);
  // Needs no lock: ProbeBoards makes these calls one at a time and joins its threads before it
  // returns.
  std::size_t calls = 0;
  const std::vector<ProbeResult> results =
      ProbeBoards(addresses, Quick(), [&](std::size_t done, std::size_t total) {
        // Expects 1, 2, 3 and so on, without a gap or a repeat.
        EXPECT_EQ(done, ++calls);
        EXPECT_EQ(total, addresses.size());
      });
  ASSERT_EQ(results.size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(results[i], rows[i].result);
  }
  EXPECT_EQ(calls, addresses.size());
  for (int fd : queued) close(fd);
}

// A resolver that never answers costs a board its timeout, no more: the
// lookup is given up, the board is silent and said to be so, and the other
// boards are checked. Today --verify waited on such a name as long as the
// resolver took.
TEST(ProbeBoards, ANameWhoseLookupNeverEndsIsGivenUpAfterTheTimeout) {
  Listener greets(Greets);
  // Shared with the lookup, which outlives the probe that gave up on it.
  struct Held {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
  };
  const auto held = std::make_shared<Held>();
  ProbeSettings settings = Quick();
  // The lambda holds its own share of held, and the pending lookup keeps a copy of the lambda, so
  // the state lives until the last lookup ends.
  settings.lookup = [held](const char* host, const char* port, const addrinfo* hints,
                           addrinfo** found) {
    if (std::string(host) != "stuck.example") return getaddrinfo(host, port, hints, found);
    std::unique_lock<std::mutex> lock(held->mutex);
    // The limit lets the thread end even if the release below is never reached.
    held->released.wait_for(lock, std::chrono::seconds(60), [&held] { return held->release; });
    return EAI_AGAIN;
  };
  // Two different hosts, so the stuck name does not stand before the other board in the same
  // queue.
  EXPECT_EQ(ProbeBoards({{"stuck.example", 23, true}, {"127.0.0.1", greets.port(), true}}, settings,
                        nullptr),
            (std::vector<ProbeResult>{ProbeResult::kNameTooSlow, ProbeResult::kAnswered}));
  EXPECT_EQ(ProbeResultText(ProbeResult::kNameTooSlow, 10),
            "silent (the name's address did not come in 10 s)");
  {
    // The flag changes under the mutex, so the waiting thread cannot miss it between its check and
    // its sleep.
    const std::lock_guard<std::mutex> lock(held->mutex);
    held->release = true;
  }
  held->released.notify_all();
}

TEST(ProbeBoards, PrivateAddressesAreNeverConnectedToUnlessAllowed) {
  // Atomic, since the listener's threads raise it while the test reads it.
  std::atomic<int> connections{0};
  Listener counts([&](int fd) {
    ++connections;
    Greets(fd);
  });
  // One address is given as a number and one as a name, which shows that the filter looks at what
  // a name resolves to.
  const std::vector<BoardAddress> addresses = {{"127.0.0.1", counts.port(), true},
                                               {"localhost", counts.port(), false}};
  ProbeSettings settings = Quick();
  settings.allowPrivate = false;
  EXPECT_EQ(ProbeBoards(addresses, settings, nullptr),
            std::vector<ProbeResult>(2, ProbeResult::kPrivate));
  EXPECT_EQ(connections, 0);
  settings.allowPrivate = true;
  // The same board answers once allowed, so the zero above came from the filter and not from a
  // dead listener.
  EXPECT_EQ(ProbeBoards({addresses[0]}, settings, nullptr),
            std::vector<ProbeResult>{ProbeResult::kAnswered});
  // Already counted by now, because the handler adds one before it sends the greeting the probe
  // waited for.
  EXPECT_EQ(connections, 1);
}

TEST(ProbeBoards, SendsNothingButTheRefusalsOfTheOptionsOffered) {
  std::mutex mutex;
  // Declared outside the block, since a connection's thread writes it and the listener's end waits
  // for that thread.
  std::string received;
  {
    // The s suffix on the offer keeps its zero byte, where a plain C string would end.
    Listener offers([&](int fd) {
      // DO ECHO, WILL SUPPRESS-GO-AHEAD, DONT BINARY, a doubled FFh, text.
      const std::string offer = "\xFF\xFD\x01\xFF\xFB\x03\xFF\xFE\x00\xFF\xFFWelcome"s;
      (void)write(fd, offer.data(), offer.size());
      // Ends when the probe closes its side, so it takes in everything the probe sent.
      const std::string bytes = ReadToEnd(fd);
      std::lock_guard<std::mutex> lock(mutex);
      received = bytes;
    });
    EXPECT_EQ(ProbeBoards({{"127.0.0.1", offers.port(), true}}, Quick(), nullptr),
              std::vector<ProbeResult>{ProbeResult::kAnswered});
  }  // the listener's connections have ended
  // DO 1 became WONT 1 and WILL 3 became DONT 3. The DONT, the doubled FFh and the text drew
  // nothing.
  EXPECT_EQ(received, "\xFF\xFC\x01\xFF\xFE\x03");
}

TEST(ProbeBoards, NeverTwoConnectionsToOneHostAtATime) {
  // Three loopback hosts, three listings each: each host's connections come
  // one after another, while the hosts are checked at once.
  std::mutex mutex;
  // These and the counts in Host are guarded by the mutex. The open ones rise and fall with the
  // connections, and the most ones keep the highest value seen.
  int openAll = 0, mostAll = 0;
  struct Host {
    int open = 0, most = 0;
  } hosts[3];
  const auto holding = [&](Host& host) {
    return [&](int fd) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        mostAll = std::max(mostAll, ++openAll);
        host.most = std::max(host.most, ++host.open);
      }
      // Long enough for a second connection to the same host, if one were made, to be counted
      // while this one is open.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Lowered before the greeting goes out: the greeting is what lets the probe move on to
        // this host's next listing, so counting down later could show two open where there was
        // one.
        --openAll;
        --host.open;
      }
      Greets(fd);
    };
  };
  Listener one(holding(hosts[0]), "127.0.0.1");
  Listener two(holding(hosts[1]), "127.0.0.2");
  Listener three(holding(hosts[2]), "127.0.0.3");
  std::vector<BoardAddress> addresses;
  // The hosts alternate in the list, so ProbeBoards has to sort out for itself which listings
  // belong together.
  for (int n = 0; n < 3; ++n) {
    addresses.push_back({"127.0.0.1", one.port(), true});
    addresses.push_back({"127.0.0.2", two.port(), true});
    addresses.push_back({"127.0.0.3", three.port(), true});
  }
  ProbeSettings settings = Quick();
  // Far above the 150 ms hold, so a slow machine does not turn an answer into a silence.
  settings.timeoutMs = 5000;
  EXPECT_EQ(ProbeBoards(addresses, settings, nullptr),
            std::vector<ProbeResult>(addresses.size(), ProbeResult::kAnswered));
  for (const Host& host : hosts) EXPECT_EQ(host.most, 1);
  // Two at once is enough to show that hosts overlap; whether all three do depends on how the
  // threads are scheduled.
  EXPECT_GE(mostAll, 2);
}

TEST(ParseBoardAddress, HostAndPort) {
  const struct {
    const char* text;
    // No value means that the text must be refused.
    std::optional<std::pair<std::string, int>> address;
  } rows[] = {
      {"bbs.example.com", std::pair<std::string, int>{"bbs.example.com", 23}},
      {"bbs.example.com:2323", std::pair<std::string, int>{"bbs.example.com", 2323}},
      {"192.0.2.7:65535", std::pair<std::string, int>{"192.0.2.7", 65535}},
      {"[2001:db8::7]:2323", std::pair<std::string, int>{"2001:db8::7", 2323}},
      {"[2001:db8::7]", std::pair<std::string, int>{"2001:db8::7", 23}},
      {"2001:db8::7", std::pair<std::string, int>{"2001:db8::7", 23}},
      {"", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:23x", std::nullopt},
      {":23", std::nullopt},
      {"[2001:db8::7", std::nullopt},
      {"[2001:db8::7]23", std::nullopt},
      {"telnet://host", std::nullopt},
      {"two words", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The default of 23 shows up in the rows that give no port.
    const std::optional<BoardAddress> address = ParseBoardAddress(row.text, 23, true);
    // Stops the test on a mismatch, so the row's value below is read only when it has one.
    ASSERT_EQ(address.has_value(), row.address.has_value());
    if (address) {
      EXPECT_EQ(address->host, row.address->first);
      EXPECT_EQ(address->port, row.address->second);
      EXPECT_TRUE(address->telnet);
    }
  }
}

TEST(IsPrivateAddress, LoopbackPrivateAndLinkLocalOfBothFamilies) {
  const struct {
    const char* address;
    bool isPrivate;
  } rows[] = {
      {"127.0.0.1", true},   {"127.255.0.9", true}, {"10.1.2.3", true},
      {"172.16.0.1", true},  {"172.31.255.255", true}, {"172.32.0.1", false},
      {"192.168.1.1", true}, {"169.254.9.9", true}, {"100.64.0.1", true},
      {"0.0.0.0", true},     {"224.0.0.1", true},   {"255.255.255.255", true},
      {"192.0.2.7", false},  {"8.8.8.8", false},    {"::1", true},
      {"::", true},          {"fe80::1", true},     {"fd00::1", true},
      {"ff02::1", true},     {"::ffff:10.0.0.1", true}, {"::ffff:8.8.8.8", false},
      {"2001:db8::7", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    // The text itself picks the family: an IPv6 address does not parse as IPv4 and goes to the
    // other branch.
    if (inet_pton(AF_INET, row.address, &v4.sin_addr) == 1) {
      v4.sin_family = AF_INET;
      EXPECT_EQ(IsPrivateAddress(&v4), row.isPrivate);
    } else {
      ASSERT_EQ(inet_pton(AF_INET6, row.address, &v6.sin6_addr), 1);
      // inet_pton fills in only the address, and IsPrivateAddress goes by the family, so it has to
      // be set by hand.
      v6.sin6_family = AF_INET6;
      EXPECT_EQ(IsPrivateAddress(&v6), row.isPrivate);
    }
  }
}

}  // namespace
}  // namespace dialbook
