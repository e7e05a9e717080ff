// The metrics endpoint over real loopback connections: what each request
// gets, and that no client, silent or not reading, holds up another or the
// server's end. Every wait is for an event (the server's close, a count of
// the server's), bounded only by a limit generous enough to mean "never".
#include "tools/probe/metrics/metrics_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

namespace {

// For poll, which counts in milliseconds; kPatienceSeconds is the same 30 s for the server's own
// waits. A passing test goes on as soon as its event comes, so a larger limit lengthens failing
// runs only.
constexpr int kPatienceMilliseconds = 30000;
constexpr double kPatienceSeconds = 30;
// A deadline no test reaches.
constexpr double kNever = 3600;

const char kGet[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
// The refusal tests search their answers for quorvel_probe to see whether figures got out, so this
// text has to contain that name.
const char kText[] =
    "# HELP quorvel_probe_packets_total Transport-stream packets received.\n"
    "# TYPE quorvel_probe_packets_total counter\n"
    "quorvel_probe_packets_total 125000\n"
    "# HELP quorvel_probe_locked Whether the tuner reports a lock.\n"
    "# TYPE quorvel_probe_locked gauge\n"
    "quorvel_probe_locked 1\n";

// A blocking client on loopback.
class Client {
 public:
  // The kernel completes the handshake from the listen queue, so the constructor can return before
  // the server has accepted the connection. A receiveBuffer of 0 keeps the system's default size.
  explicit Client(uint16_t port, int receiveBuffer = 0) {
    descriptor_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
      // Set before connect, because the handshake already settles what window the client can
      // offer. With a small buffer, a client that does not read stalls the server's sending
      // sooner.
      setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    const int on = 1;
    // Turns off Nagle's algorithm, which would hold back a small send until the one before it is
    // acknowledged; the request sent byte by byte would otherwise be gathered into larger pieces.
    setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A fatal ASSERT_ cannot be used in a constructor, so a failed connect is recorded and the
    // test runs on.
    EXPECT_EQ(connect(descriptor_, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
  }
  ~Client() { close(descriptor_); }
  // The destructor closes the descriptor, so a copy would close it a second time.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // send may take only part of the bytes, so the loop goes on from what was taken. A failing
  // ASSERT_ here leaves this method only, not the test that called it.
  void Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL makes writing to a connection the server has closed an error return; without
      // it SIGPIPE would end the whole test program.
      const ssize_t count = send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      ASSERT_GT(count, 0) << "send failed";
      sent += static_cast<size_t>(count);
    }
  }

  // Everything until the server closes the connection (or resets it).
  std::string ReadToEnd() {
    reset_ = false;
    std::string received;
    char buffer[65536];
    for (;;) {
      // poll returns for data, for a close and for a reset alike, since errors and hang-ups are
      // reported without being asked for. The limit starts anew with each chunk, so it bounds the
      // silence between chunks and not the whole answer.
      pollfd entry{descriptor_, POLLIN, 0};
      if (poll(&entry, 1, kPatienceMilliseconds) != 1) {
        ADD_FAILURE() << "the server neither answered nor closed";
        return received;
      }
      const ssize_t count = recv(descriptor_, buffer, sizeof buffer, 0);
      // Zero is the server's orderly close and a negative count an error such as a reset. Either
      // way the bytes that came before are returned.
      if (count <= 0) {
        reset_ = count < 0;
        return received;
      }
      received.append(buffer, static_cast<size_t>(count));
    }
  }
  // Whether the last read ended with a reset rather than the server's
  // close: a client may then lose the end of the answer unread.
  bool Reset() const { return reset_; }

 private:
  int descriptor_ = -1;
  bool reset_ = false;
};

struct Response {
  std::string StatusLine;
  std::map<std::string, std::string> Headers;
  std::string Body;
  bool Reset = false;

  // An absent header reads as empty, so comparing with "" also checks that a header was not sent.
  // Names are matched in the exact letter case the server wrote.
  std::string Header(const std::string& name) const {
    const auto found = Headers.find(name);
    return found != Headers.end() ? found->second : "";
  }
};

// An answer without the blank line after its headers gives an empty Response, so that the caller's
// check of the status line fails.
Response Parse(const std::string& raw) {
  Response response;
  const size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return response;
  response.Body = raw.substr(end + 4);
  size_t at = raw.find("\r\n");
  response.StatusLine = raw.substr(0, at);
  // Here at stands on the line end before the next header. In "HTTP/1.1 200 OK\r\nA: b\r\n\r\nx"
  // it starts at 15, the header line runs from 17 to 20, and at moves to 21, which is end, so the
  // loop stops; the body starts at 25. Without headers at equals end from the outset.
  while (at < end) {
    const size_t next = raw.find("\r\n", at + 2);
    const std::string line = raw.substr(at + 2, next - at - 2);
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) response.Headers[line.substr(0, colon)] = line.substr(colon + 2);
    at = next;
  }
  return response;
}

// The limits are given when the server is constructed, so each test calls Serve itself, and has to
// do so before it asks or publishes anything.
class MetricsServerTest : public ::testing::Test {
 protected:
  void Serve(const MetricsServerLimits& limits = MetricsServerLimits()) {
    server_ = std::make_unique<MetricsServer>(limits);
    std::string error;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide;
    // Port() then tells the clients where to connect.
    ASSERT_TRUE(server_->Start("127.0.0.1", 0, &error)) << error;
  }
  // Takes a new connection for each request, because the server closes after its answer and
  // ReadToEnd relies on that close to know where the answer ends.
  Response Ask(const std::string& request) {
    Client client(server_->Port());
    client.Send(request);
    Response response = Parse(client.ReadToEnd());
    response.Reset = client.Reset();
    return response;
  }

  // Held by pointer so that a test can end the server while its clients are still connected.
  std::unique_ptr<MetricsServer> server_;
};

std::shared_ptr<const std::string> Text(const std::string& text) {
  return std::make_shared<const std::string>(text);
}

TEST_F(MetricsServerTest, AScrapeGetsThePublishedTextWithItsHeaders) {
  Serve();
  EXPECT_NE(server_->Port(), 0);
  EXPECT_EQ(server_->Url(), "http://127.0.0.1:" + std::to_string(server_->Port()) + "/metrics");
  // Publish numbers the texts from 1 upwards and returns the number. The scrape below must get the
  // second text with nothing left of this one.
  EXPECT_EQ(server_->Publish(Text("quorvel_probe_locked 0\n")), 1u);
  EXPECT_EQ(server_->Publish(Text(kText)), 2u);

  const Response response = Ask(kGet);
  EXPECT_EQ(response.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(response.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(response.Header("Content-Length"), std::to_string(strlen(kText)));
  EXPECT_EQ(response.Header("Connection"), "close");
  EXPECT_EQ(response.Body, kText);
  EXPECT_FALSE(response.Reset);

  // The next publication is served from then on.
  EXPECT_EQ(server_->Publish(Text("quorvel_probe_locked 1\n")), 3u);
  EXPECT_EQ(Ask(kGet).Body, "quorvel_probe_locked 1\n");
}

TEST_F(MetricsServerTest, HeadGetsTheHeadersOnly) {
  Serve();
  server_->Publish(Text(kText));
  const Response response = Ask("HEAD /metrics HTTP/1.1\r\n\r\n");
  EXPECT_EQ(response.StatusLine, "HTTP/1.1 200 OK");
  // The length is the one a GET would announce, although no body follows it.
  EXPECT_EQ(response.Header("Content-Length"), std::to_string(strlen(kText)));
  EXPECT_EQ(response.Body, "");
}

TEST_F(MetricsServerTest, BeforeAnyPublicationTheAnswerIs503) {
  Serve();
  const Response get = Ask(kGet);
  EXPECT_EQ(get.StatusLine, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(get.Header("Content-Length"), std::to_string(get.Body.size()));
  EXPECT_NE(get.Body, "");
  const Response head = Ask("HEAD /metrics HTTP/1.1\r\n\r\n");
  EXPECT_EQ(head.StatusLine, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(head.Body, "");
}

// Request is a std::string because one of the requests contains a zero byte, at which a plain C
// string would end.
struct RefusalCase {
  const char* Name;
  std::string Request;
  const char* StatusLine;
};

// GoogleTest finds this function by the argument's type and shows the case's name in its messages
// instead of the object's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.Name; }

class MetricsRefusals : public MetricsServerTest,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MetricsRefusals, AreAnsweredAndClosed) {
  Serve();
  server_->Publish(Text(kText));
  const Response response = Ask(GetParam().Request);
  EXPECT_EQ(response.StatusLine, GetParam().StatusLine);
  EXPECT_EQ(response.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response.Header("Content-Length"), std::to_string(response.Body.size()));
  EXPECT_EQ(response.Header("Connection"), "close");
  // Figures were published before the request, so their absence shows that a refusal does not
  // carry them.
  EXPECT_EQ(response.Body.find("quorvel_probe"), std::string::npos);
  // Allow belongs to the 405 answer; in the other rows it has to be missing, which Header gives as
  // an empty string.
  const bool method = std::string(GetParam().StatusLine).find("405") != std::string::npos;
  EXPECT_EQ(response.Header("Allow"), method ? "GET, HEAD" : "");
  // Also after a request longer than the server read.
  EXPECT_FALSE(response.Reset);
}

// The binary row states its length, 5 bytes and two line ends making 9, or the zero byte would cut
// it short. The two 431 rows differ in kind: one is a single byte over the bound without any line
// end, the other has a valid request line and a header three times the bound. The names become
// parts of test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MetricsRefusals,
    ::testing::Values(
        RefusalCase{"another_path", "GET /metric HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        RefusalCase{"POST", "POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
                    "HTTP/1.1 405 Method Not Allowed"},
        RefusalCase{"HTTP_2", "GET /metrics HTTP/2\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        RefusalCase{"binary", std::string("\x16\x03\x01\x00\x05\r\n\r\n", 9),
                    "HTTP/1.1 400 Bad Request"},
        RefusalCase{"too_large", std::string(kMaxRequestBytes + 1, 'A'),
                    "HTTP/1.1 431 Request Header Fields Too Large"},
        RefusalCase{"headers_too_large",
                    "GET /metrics HTTP/1.1\r\nA: " + std::string(3 * kMaxRequestBytes, 'a') +
                        "\r\n\r\n",
                    "HTTP/1.1 431 Request Header Fields Too Large"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.Name); });

TEST_F(MetricsServerTest, ARequestSentByteByByteIsAnswered) {
  Serve();
  server_->Publish(Text(kText));
  const std::string request =
      "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9200\r\nUser-Agent: Prometheus/2.42.0\r\n"
      "Accept: text/plain;version=0.0.4\r\n\r\n";
  Client client(server_->Port());
  // The request may reach the server in many pieces, with even the closing blank line split, so
  // the server has to gather bytes across reads before it can answer.
  for (const char c : request) client.Send(std::string(1, c));
  const Response response = Parse(client.ReadToEnd());
  EXPECT_EQ(response.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(response.Body, kText);
}

TEST_F(MetricsServerTest, ASilentClientDoesNotDelayAnotherScrape) {
  MetricsServerLimits limits;
  // With the usual deadline the silent client might be dropped first, and its late request could
  // not be answered.
  limits.RequestSeconds = kNever;
  Serve(limits);
  server_->Publish(Text(kText));
  Client silent(server_->Port());
  EXPECT_EQ(Ask(kGet).Body, kText);
  // The silent client was open all along: it is answered now.
  silent.Send(kGet);
  EXPECT_EQ(Parse(silent.ReadToEnd()).Body, kText);
  EXPECT_EQ(server_->Dropped(), 0u);
}

TEST_F(MetricsServerTest, ASilentClientIsDropped) {
  MetricsServerLimits limits;
  limits.RequestSeconds = 0.05;
  Serve(limits);
  Client silent(server_->Port());
  // The connection is closed without a single byte, not even an error status.
  EXPECT_EQ(silent.ReadToEnd(), "");
  EXPECT_TRUE(server_->WaitDropped(1, kPatienceSeconds));
}

TEST_F(MetricsServerTest, AClientThatNeverReadsIsDropped) {
  MetricsServerLimits limits;
  limits.AnswerSeconds = 0.05;
  Serve(limits);
  // Far more than the two sockets' buffers hold.
  const size_t size = 64u << 20;
  // 64u << 20 is 67108864 bytes. If the text fitted into the buffers, the server could finish
  // sending to a client that never reads, and there would be nothing to drop.
  server_->Publish(Text(std::string(size, '#')));
  Client client(server_->Port(), 4096);
  client.Send(kGet);
  // The client must not read before the drop is counted: reading empties the buffers and would let
  // the server go on sending.
  ASSERT_TRUE(server_->WaitDropped(1, kPatienceSeconds));
  // What still arrives is less than the body alone, so the answer was cut off. The wait of 0 below
  // asks without waiting, and shows that such an answer does not count as served.
  EXPECT_LT(client.ReadToEnd().size(), size);
  EXPECT_FALSE(server_->WaitServed(1, 0));
}

TEST_F(MetricsServerTest, ConnectionsBeyondTheBoundAreClosedAtOnce) {
  MetricsServerLimits limits;
  // Keeps the first client, which has not asked for anything yet, from being dropped and giving up
  // its place to the second.
  limits.RequestSeconds = kNever;
  limits.MaxConnections = 1;
  Serve(limits);
  server_->Publish(Text(kText));
  // Accepted in the order they came: the first takes the one place.
  Client first(server_->Port());
  Client second(server_->Port());
  EXPECT_EQ(second.ReadToEnd(), "");
  first.Send(kGet);
  EXPECT_EQ(Parse(first.ReadToEnd()).Body, kText);
}

TEST_F(MetricsServerTest, WaitServedTellsWhetherAGenerationWasScraped) {
  Serve();
  const uint64_t first = server_->Publish(Text(kText));
  // Nobody has asked for anything yet, so a longer wait would prove no more than this short one.
  EXPECT_FALSE(server_->WaitServed(first, 0.01));
  // A HEAD takes no figures.
  Ask("HEAD /metrics HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(server_->WaitServed(first, 0.01));
  Ask(kGet);
  // The client may see the end of the answer before the server has counted it, so this waits for
  // the count instead of reading it once.
  EXPECT_TRUE(server_->WaitServed(first, kPatienceSeconds));
  const uint64_t second = server_->Publish(Text(kText));
  // The text is the same but its number is new: a scrape counts for the generation it was given,
  // not for the content. The first generation stays served after the second is published.
  EXPECT_FALSE(server_->WaitServed(second, 0.01));
  EXPECT_TRUE(server_->WaitServed(first, 0));
}

TEST_F(MetricsServerTest, StartFailsWithAReason) {
  Serve();
  const std::string port = std::to_string(server_->Port());
  // The first row needs a port that is taken, which the fixture's running server provides. The
  // other two are refused for the address itself: 256 is more than one part of an IPv4 address can
  // be, and a host name is not looked up.
  const struct {
    const char* Address;
    uint16_t Port;
    std::string Error;
  } cases[] = {
      {"127.0.0.1", server_->Port(), "cannot listen on 127.0.0.1:" + port + ": Address already in use"},
      {"127.0.0.256", 0, "cannot listen on 127.0.0.256:0: not an IPv4 address"},
      {"localhost", 9000, "cannot listen on localhost:9000: not an IPv4 address"},
  };
  for (const auto& c : cases) {
    MetricsServer other;
    std::string error;
    EXPECT_FALSE(other.Start(c.Address, c.Port, &error)) << c.Address;
    EXPECT_EQ(error, c.Error);
  }
  // One server listens once.
  std::string error;
  EXPECT_FALSE(server_->Start("127.0.0.1", 0, &error));
  EXPECT_NE(error, "");
}

TEST_F(MetricsServerTest, DestroyingTheServerClosesEveryConnection) {
  MetricsServerLimits limits;
  // With the deadline out of reach, only the server's destruction can close the two waiting
  // connections.
  limits.RequestSeconds = kNever;
  Serve(limits);
  server_->Publish(Text(kText));
  Client silent(server_->Port());
  Client halfway(server_->Port());
  halfway.Send("GET /metrics HTTP/1.1\r\n");
  // A scrape answered first: the server has taken the others by then.
  EXPECT_EQ(Ask(kGet).Body, kText);
  // Both reads below must find the end of the connection and no answer, also for the client whose
  // request had begun but lacked its blank line.
  server_.reset();
  EXPECT_EQ(silent.ReadToEnd(), "");
  EXPECT_EQ(halfway.ReadToEnd(), "");
}

}  // namespace
