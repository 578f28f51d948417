// The libcurl client against a small HTTP server on the loopback interface.

#include "platform/curl/curl_http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kv::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Pair;

// One mebibyte, 1,048,576 bytes, used both as the request's cap and as the expected body size.
constexpr size_t kCap = 1024 * 1024;

// Serves fixed routes from an httplib server on a free loopback port, run on its own thread for
// each test.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  CurlHttpClientTest() {
    // The echo reply joins the method, two headers in brackets or plain, the content type and the
    // body, with status 201, so one body shows that every part arrived.
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_header("X-Reply", "yes");
      res.set_content(req.method + " " + req.get_header_value("X-Token") + " [" + req.get_header_value("X-Empty") +
                          "] " + req.get_header_value("Content-Type") + " " + req.body,
                      "text/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    server.Get("/bytes/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    // The provider returns another 64 KiB chunk for as long as the sink accepts it, so the reply
    // never ends by itself.
    server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        const std::string chunk(64 * 1024, 'x');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // The handler blocks until the destructor sets release, so the client's timeout fires first.
    server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu);
      released.wait(lock, [this] { return release; });
      res.set_content("late", "text/plain");
    });
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      // A redirect to a local file URL, which the client must not follow.
      res.set_redirect("file:///etc/hostname");
    });
    server.Get("/to-echo", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/bytes/3"); });

    // Port 0 binding picks a free port, so parallel runs do not collide.
    port = server.bind_to_any_port("127.0.0.1");
    listener = std::thread([this] { server.listen_after_bind(); });
    // A stop before the accept loop runs would be missed, leaving it blocked.
    while (!server.is_running()) std::this_thread::yield();
  }

  ~CurlHttpClientTest() override {
    {
      std::lock_guard lock(mu);
      release = true;
    }
    released.notify_all();
    server.stop();
    listener.join();
  }

  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  // Apart from the URL the request keeps its defaults; the cap test expects the default body limit
  // to equal kCap.
  Result<HttpResponse> Get(const std::string& path) {
    HttpRequest request;
    request.url = URL(path);
    return client.Send(request);
  }

  httplib::Server server;
  int port = 0;
  std::thread listener;
  std::mutex mu;
  std::condition_variable released;
  bool release = false;
  CurlHttpClient client;
};

TEST_F(CurlHttpClientTest, SendsTheMethodHeadersAndBody) {
  HttpRequest request{.method = "POST",
                      .url = URL("/echo"),
                      .headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Token", "t1"}, {"X-Empty", ""}},
                      .body = "c2VhbGVk",
                      .timeout = kDefaultHttpTimeout,
                      .maxBodyBytes = kCap};
  auto response = client.Send(request);
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->status, 201);
  // The empty brackets show that a header with an empty value is still sent.
  EXPECT_EQ(response->body, "POST t1 [] text/plain; charset=utf-8 c2VhbGVk");
  EXPECT_THAT(response->headers, Contains(Pair("X-Reply", "yes")));
  EXPECT_FALSE(response->truncated);
}

// A 404 comes back as a response with its body, not as an error.
TEST_F(CurlHttpClientTest, AnyStatusIsAResponse) {
  auto response = Get("/missing");
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body, "no such page");
}

// A body of exactly kCap is not truncated; twice kCap, or the endless stream, stops at kCap with
// truncated set.
TEST_F(CurlHttpClientTest, StopsReceivingAtTheCap) {
  const struct {
    std::string path;
    bool truncated;
  } cases[] = {
      {"/bytes/" + std::to_string(kCap), false},
      {"/bytes/" + std::to_string(2 * kCap), true},
      // Would never end: only stopping at the cap gives an answer.
      {"/endless", true},
  };
  for (const auto& c : cases) {
    auto response = Get(c.path);
    ASSERT_TRUE(response.has_value()) << c.path << ": " << response.error().message;
    EXPECT_EQ(response->status, 200) << c.path;
    EXPECT_EQ(response->body.size(), kCap) << c.path;
    EXPECT_EQ(response->truncated, c.truncated) << c.path;
  }
}

TEST_F(CurlHttpClientTest, GivesUpAtTheTimeLimit) {
  HttpRequest request;
  request.url = URL("/stall");
  request.timeout = 200ms;
  auto response = client.Send(request);
  ASSERT_FALSE(response.has_value());
  // The error names the method and the quoted URL before the cause.
  EXPECT_THAT(response.error().message, AllOf(HasSubstr("GET \"" + URL("/stall") + "\": "), HasSubstr("timed out")));
}

// A relative redirect on the same server is followed; a redirect to a file URL and a direct file
// URL both fail.
TEST_F(CurlHttpClientTest, FollowsRedirectsToWebAddressesOnly) {
  auto followed = Get("/to-echo");
  ASSERT_TRUE(followed.has_value()) << followed.error().message;
  EXPECT_EQ(followed->body, "xxx");

  EXPECT_FALSE(Get("/to-file").has_value());
  HttpRequest local;
  local.url = "file:///etc/hostname";
  EXPECT_FALSE(client.Send(local).has_value());
}

TEST_F(CurlHttpClientTest, FailsWithoutAServer) {
  HttpRequest request;
  // Nothing listens on port 1, so the connection fails and the error still carries the method and
  // URL.
  request.url = "http://127.0.0.1:1/";
  auto response = client.Send(request);
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().message, HasSubstr("GET \"http://127.0.0.1:1/\": "));
}

}  // namespace
}  // namespace kv::platform
