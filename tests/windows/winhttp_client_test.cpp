// The WinHTTP client against a one-connection HTTP server on the loopback
// interface.
#include "platform/windows/winhttp_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace kv::platform::windows {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Pair;

// Answers each connection with `reply` after reading the request head and
// `Content-Length` bytes of body; an empty reply never answers and holds the
// connection open until the server goes (the client's time limit must end the
// exchange).
class LoopbackServer {
 public:
  // Leaves sin_port at 0 so the system picks a free port, which getsockname then reads back. The
  // serving thread starts only after port_ is set, so Url() is usable once the constructor
  // returns.
  explicit LoopbackServer(std::string reply) : reply_(std::move(reply)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    int size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters. A serve() parked on stopped_ for a silent reply is released first and goes
  // back to accept. Closing the listener then makes accept fail, so the loop returns before join.
  ~LoopbackServer() {
    stop_.set_value();       // ends a silent wait
    closesocket(listener_);  // ends accept
    thread_.join();
    WSACleanup();
  }

  std::string Url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  // The last request as received, head and body.
  std::string Request() const { return request_; }

 private:
  // Handles one connection at a time. wanted stays npos until the blank line that ends the head
  // arrives. Then it becomes the head plus the body length: a head whose blank line starts at
  // index 116, with Content-Length: 9, gives 116 + 4 + 9 = 129 bytes. A closed or failed recv ends
  // the reading early.
  void serve() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string received;
      char buffer[4096];
      size_t wanted = std::string::npos;
      while (wanted == std::string::npos || received.size() < wanted) {
        const int n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
        const size_t headEnd = received.find("\r\n\r\n");
        if (headEnd != std::string::npos && wanted == std::string::npos) {
          const size_t at = received.find("Content-Length: ");
          // Only a Content-Length inside the head counts. stoul reads the digits after the
          // 16-character prefix and stops at the line end.
          const size_t body = at != std::string::npos && at < headEnd ? std::stoul(received.substr(at + 16)) : 0;
          wanted = headEnd + 4 + body;
        }
      }
      // Each connection overwrites this, so Request() shows the last exchange only.
      request_ = received;
      if (!reply_.empty()) send(client, reply_.data(), static_cast<int>(reply_.size()), 0);
      // Not a wait for the client to close: whether a timed-out client drops
      // its connection at once is not this server's business.
      if (reply_.empty()) stopped_.wait();
      closesocket(client);
    }
  }

  std::string reply_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::string request_;
  std::promise<void> stop_;
  // stop_ is declared first and so is built before this. The serving thread waits on the shared
  // future.
  std::shared_future<void> stopped_ = stop_.get_future().share();
  std::thread thread_;
};

// Only the URL is set; every other field keeps HttpRequest's defaults.
HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

TEST(WinHttpClientTest, PostsHeadersAndBodyAndReadsTheReply) {
  LoopbackServer server("HTTP/1.1 201 Created\r\nContent-Length: 5\r\nX-Reply: yes\r\nConnection: close\r\n\r\nhello");
  WinHttpClient client;
  auto response = client.Send({.method = "POST",
                               .url = server.Url("/echo?x=1"),
                               .headers = {{"X-Token", "t0k"}, {"Content-Type", "application/json"}},
                               .body = R"({"a":"剪"})"});
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "hello");
  EXPECT_FALSE(response->truncated);
  EXPECT_THAT(response->headers, Contains(Pair("X-Reply", "yes")));
  const std::string request = server.Request();
  EXPECT_TRUE(request.starts_with("POST /echo?x=1 HTTP/1.1\r\n")) << request;
  EXPECT_THAT(request, HasSubstr("X-Token: t0k\r\n"));
  EXPECT_TRUE(request.ends_with("\r\n\r\n{\"a\":\"剪\"}")) << request;
}

// One server answers all three cases, because serve() goes back to accept after each connection.
// The 100-byte body is cut only by a smaller cap: cap 10 gives 10 bytes, truncated, and cap 100
// gives all 100, not truncated.
TEST(WinHttpClientTest, StopsAtTheBodyCap) {
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + std::string(100, 'x'));
  WinHttpClient client;
  const struct {
    size_t cap;
    size_t size;
    bool truncated;
  } cases[] = {{10, 10, true}, {100, 100, false}, {1000, 100, false}};
  for (const auto& c : cases) {
    HttpRequest request = get(server.Url("/bytes"));
    request.maxBodyBytes = c.cap;
    auto response = client.Send(request);
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->body.size(), c.size) << c.cap;
    EXPECT_EQ(response->truncated, c.truncated) << c.cap;
  }
}

// With an empty reply the server holds the connection open, so only the 700 ms limit can end Send.
// The error names the method and the quoted URL before the cause.
TEST(WinHttpClientTest, ASilentServerEndsInTheTimeLimit) {
  LoopbackServer server("");
  WinHttpClient client;
  HttpRequest request = get(server.Url("/stall"));
  request.timeout = 700ms;
  auto response = client.Send(request);
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().message, HasSubstr("GET \"" + server.Url("/stall") + "\": "));
  EXPECT_THAT(response.error().message, HasSubstr("timed out"));
}

TEST(WinHttpClientTest, RefusesOtherSchemesAndUnreachableHosts) {
  WinHttpClient client;
  auto ftp = client.Send(get("ftp://127.0.0.1/x"));
  ASSERT_FALSE(ftp.has_value());
  EXPECT_THAT(ftp.error().message, HasSubstr("only http and https"));
  // The test expects no listener on loopback port 1. The 3 s limit bounds the wait if the
  // connection is not refused at once.
  HttpRequest unreachable = get("http://127.0.0.1:1/");
  unreachable.timeout = 3000ms;
  auto closed = client.Send(unreachable);
  ASSERT_FALSE(closed.has_value());
  EXPECT_THAT(closed.error().message, HasSubstr("GET \"http://127.0.0.1:1/\": "));
}

}  // namespace
}  // namespace kv::platform::windows
