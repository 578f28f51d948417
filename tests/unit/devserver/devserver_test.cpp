// The devserver binary end to end: started on a free port, it prints its
// address and token, refuses requests without the token, answers service
// calls, streams events and obeys the control API.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <mutex>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/devserver_process.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kHangGuard = kv::testsupport::kDevserverHangGuard;
// The devserver's bound on open event streams.
constexpr size_t kMaxEventStreams = 32;

// A fresh directory for the program's data.
class Workspace {
 public:
  Workspace() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("kv-devserver-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path Data() const { return root_ / "data"; }

 private:
  fs::path root_;
};

// The devserver process on a fresh data directory.
class Devserver : public kv::testsupport::DevserverProcess {
 public:
  explicit Devserver(const Workspace& ws) : Devserver(ws.Data()) {}
  explicit Devserver(const fs::path& dataDir) : DevserverProcess(KELVARINE_DEVSERVER, dataDir) {}
};

// Follows /api/events on a thread of its own and keeps what arrived.
class EventFollower {
 public:
  EventFollower(int port, const std::string& token) : client_("127.0.0.1", port) {
    client_.set_read_timeout(120, 0);
    thread_ = std::thread([this, token] {
      client_.Get("/api/events?token=" + token, [this](const char* data, size_t length) {
        {
          std::lock_guard lock(mu_);
          received_.append(data, length);
        }
        changed_.notify_all();
        return true;
      });
      {
        std::lock_guard lock(mu_);
        ended_ = true;
      }
      changed_.notify_all();
    });
  }
  ~EventFollower() { thread_.join(); }

  // Waits until the stream holds the text; false when it ended or hung.
  bool WaitFor(const std::string& text) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kHangGuard, [&] { return received_.find(text) != std::string::npos || ended_; }) &&
           received_.find(text) != std::string::npos;
  }

  bool WaitForEnd() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kHangGuard, [&] { return ended_; });
  }

 private:
  httplib::Client client_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::string received_;
  bool ended_ = false;
  std::thread thread_;
};

using Address = kv::testsupport::DevserverAddress;
Address parseAddress(const std::string& line) { return kv::testsupport::ParseDevserverAddress(line); }

json bodyOf(const httplib::Result& res) { return res ? json::parse(res->body, nullptr, false) : json(); }

// A started devserver and its address.
struct Running {
  explicit Running(const Workspace& ws) : server(ws), address(parseAddress(server.FirstLine())) {}
  Devserver server;
  Address address;
};

// A raw connection, for requests no well-behaved client sends.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval guard{std::chrono::duration_cast<std::chrono::seconds>(kHangGuard).count(), 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Send(std::string_view text) {
    return connected_ && send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Everything until the server closes the connection (or the guard passes).
  std::string ReadToEnd() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  // True while the server has neither answered nor closed the connection.
  bool Waiting() {
    char byte;
    return recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(DevserverTest, TokenCallsEventsControlAndQuit) {
  Workspace ws;
  Devserver server(ws);
  const std::string line = server.FirstLine();
  const Address address = parseAddress(line);
  ASSERT_GT(address.port, 0) << line;
  ASSERT_EQ(address.token.size(), 64u) << line;
  ASSERT_TRUE(std::ranges::all_of(address.token, [](unsigned char c) { return std::isxdigit(c) && !std::isupper(c); }))
      << line;
  const int port = address.port;
  const std::string& token = address.token;

  httplib::Client anonymous("127.0.0.1", port);
  httplib::Client client("127.0.0.1", port);
  client.set_bearer_token_auth(token.c_str());
  client.set_read_timeout(60, 0);
  const std::string call = R"({"service":"UpdateService","method":"GetAppVersion","args":[]})";

  // The address is out once copies are captured: the very first one counts.
  {
    auto res = client.Post("/control/copy", R"({"text":"copied at once"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    res = client.Post("/api/call", R"({"service":"ClipService","method":"ListHistory","args":[0,10,""]})",
                      "application/json");
    EXPECT_EQ(bodyOf(res)["result"]["list"][0]["content"], "copied at once") << res->body;
  }

  // The data directory is the user's alone, and the log keeps no URL query.
  {
    struct stat st {};
    ASSERT_EQ(stat(ws.Data().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const json open = {{"service", "Shell"}, {"method", "OpenURL"}, {"args", {"https://example.org/p?code=s3cret"}}};
    auto res = client.Post("/api/call", open.dump(), "application/json");
    EXPECT_EQ(bodyOf(res), json({{"result", nullptr}})) << res->body;
    std::ifstream in(ws.Data() / "kelvarine.log");
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("devserver: open URL https://example.org/p\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  }

  // Without the token, or with a wrong one, nothing is answered.
  {
    auto res = anonymous.Post("/api/call", call, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(bodyOf(res), json({{"error", "unauthorized"}}));
    httplib::Client wrong("127.0.0.1", port);
    wrong.set_bearer_token_auth(std::string(64, '0').c_str());
    EXPECT_EQ(wrong.Post("/api/call", call, "application/json")->status, 401);
    EXPECT_EQ(anonymous.Get("/control/state")->status, 401);
    EXPECT_EQ(anonymous.Get("/")->status, 401);
    EXPECT_EQ(anonymous.Get("/api/events")->status, 401);
  }

  // Calls: a result, a service's error, an unknown method, a malformed body.
  {
    auto res = client.Post("/api/call", call, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(bodyOf(res)["result"].is_string()) << res->body;

    res = client.Post("/api/call", R"({"service":"ClipService","method":"Pin","args":[1,"yes"]})", "application/json");
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(bodyOf(res)["error"], "ClipService.Pin: argument 2: expected boolean, got string");

    res = client.Post("/api/call", R"({"service":"ClipService","method":"Nope","args":[]})", "application/json");
    EXPECT_EQ(res->status, 404);
    EXPECT_TRUE(bodyOf(res)["error"].is_string());

    res = client.Post("/api/call", "{not json", "application/json");
    EXPECT_EQ(res->status, 400);
    EXPECT_TRUE(bodyOf(res)["error"].is_string());
  }

  // The calls a desktop shell answers itself, routed as there; a browser tab
  // is no window of the program, so the window operations change nothing.
  {
    const struct {
      json call;
      json answer;
    } cases[] = {
        {{{"service", "Shell"}, {"method", "Platform"}}, {{"result", "linux"}}},
        {{{"service", "Window"}, {"method", "IsMaximised"}}, {{"result", false}}},
        {{{"service", "Window"}, {"method", "Minimise"}}, {{"result", nullptr}}},
        {{{"service", "Window"}, {"method", "SetBackgroundColour"}, {"args", {250, 250, 248, 255}}},
         {{"result", nullptr}}},
        {{{"service", "Window"}, {"method", "SetBackgroundColour"}, {"args", {250, 250, 248}}},
         {{"error", "Window.SetBackgroundColour: expected r, g, b, a"}}},
        {{{"service", "Shell"}, {"method", "OpenURL"}, {"args", json::array()}},
         {{"error", "Shell.OpenURL: expected one URL"}}},
        {{{"service", "Window"}, {"method", "Nope"}}, {{"error", "unknown method \"Window.Nope\""}}},
    };
    for (const auto& c : cases) {
      auto res = client.Post("/api/call", c.call.dump(), "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200) << c.call.dump();
      EXPECT_EQ(bodyOf(res), c.answer) << c.call.dump();
    }
  }

  // The embedded page comes with its token; its assets pass with the cookie it set.
  {
    auto page = anonymous.Get("/?token=" + token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(R"(<meta name="kelvarine-token" content=")" + token + "\""), std::string::npos);
    const std::string cookie = page->get_header_value("Set-Cookie");
    ASSERT_FALSE(cookie.empty());
    const httplib::Headers withCookie = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
    auto asset = anonymous.Get("/assets/app.js", withCookie);
    EXPECT_EQ(asset->status, 200);
    EXPECT_EQ(asset->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(anonymous.Get("/assets/app.js")->status, 401);
    EXPECT_EQ(anonymous.Get("/assets/missing.js", withCookie)->status, 404);
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;

    // The script goes out compressed when the client takes Brotli, the same bytes once decoded.
    auto brotli = anonymous.Get("/assets/app.js", {*withCookie.begin(), {"Accept-Encoding", "br"}});
    auto identity = anonymous.Get("/assets/app.js", {*withCookie.begin(), {"Accept-Encoding", "identity"}});
    ASSERT_TRUE(brotli && identity);
    EXPECT_EQ(brotli->get_header_value("Content-Encoding"), "br");
    EXPECT_EQ(identity->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(brotli->body, identity->body);
    EXPECT_EQ(identity->body.size(), std::stoul(identity->get_header_value("Content-Length")));

    // A page of another origin on this machine may make the browser send the
    // cookie or a token it saw in a URL, but it cannot add the header: only
    // the header admits a change, and only this address is served.
    struct Case {
      const char* name;
      const char* method;
      std::string path;
      httplib::Headers headers;
      int status;
    };
    const httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const Case cases[] = {
        {"call with the cookie", "POST", "/api/call", withCookie, 401},
        {"call with the query token", "POST", "/api/call?token=" + token, {}, 401},
        {"control with the query token", "POST", "/control/tray?token=" + token, {}, 401},
        {"control state with the cookie", "GET", "/control/state", withCookie, 401},
        {"control state with the query token", "GET", "/control/state?token=" + token, {}, 200},
        {"foreign host name", "GET", "/control/state",
         {*bearer.begin(), {"Host", "evil.example:" + std::to_string(port)}}, 403},
        {"localhost by name", "GET", "/control/state",
         {*bearer.begin(), {"Host", "localhost:" + std::to_string(port)}}, 403},
        {"other port", "GET", "/control/state", {*bearer.begin(), {"Host", "127.0.0.1:1"}}, 403},
        {"own address", "GET", "/control/state", {*bearer.begin(), {"Host", host}}, 200},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      httplib::Request req;
      req.method = c.method;
      req.path = c.path;
      req.headers = c.headers;
      if (req.method == "POST") req.body = R"({"action":"click"})";
      httplib::Client one("127.0.0.1", port);
      auto res = one.send(req);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status) << res->body;
    }
  }

  // An event round trip: show the panel from the tray, copy in another
  // application, and the page's stream receives both events.
  {
    EventFollower events(port, token);
    ASSERT_TRUE(events.WaitFor(": connected"));
    auto res = client.Post("/control/tray", R"({"action":"click"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    res = client.Post("/control/copy", R"({"text":"hello from the editor"})", "application/json");
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_TRUE(events.WaitFor(R"(data: {"name":"panel:shown","data":true})"));
    EXPECT_TRUE(events.WaitFor(R"(data: {"name":"history:added","data":null})"));

    res = client.Post("/api/call", R"({"service":"ClipService","method":"ListHistory","args":[0,10,""]})",
                      "application/json");
    EXPECT_EQ(bodyOf(res)["result"]["list"][0]["content"], "hello from the editor");

    // Typing into another application: the control API sees the keys arrive.
    res = client.Post("/control/focus", R"({"app":"C:\\Tools\\Editor.exe"})", "application/json");
    EXPECT_EQ(bodyOf(res)["result"]["focused"], true);
    res = client.Post("/control/keys", R"({"keys":["Control+V"]})", "application/json");
    EXPECT_EQ(res->status, 200) << res->body;
    const json state = bodyOf(client.Get("/control/state"));
    ASSERT_EQ(state["apps"].size(), 1u);
    EXPECT_EQ(state["apps"][0]["text"], "hello from the editor");

    // A quit from anywhere but the tray is refused; the tray's ends the run.
    res = client.Post("/control/quit", R"({"via":"shell"})", "application/json");
    EXPECT_EQ(bodyOf(res)["result"]["ended"], false);
    res = client.Post("/control/quit", R"({"via":"tray"})", "application/json");
    EXPECT_TRUE(events.WaitForEnd());
  }
  EXPECT_EQ(server.WaitForExit(), 0);
}

TEST(DevserverTest, RefusesBodiesBeforeReadingThem) {
  Workspace ws;
  Running dev(ws);
  ASSERT_GT(dev.address.port, 0);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(dev.address.port) + "\r\n";
  const std::string bearer = "Authorization: Bearer " + dev.address.token + "\r\n";
  struct Case {
    const char* name;
    std::string head;
    const char* status;
  };
  const Case cases[] = {
      {"300 MB without the token", "POST /api/call HTTP/1.1\r\n" + host + "Content-Length: 314572800\r\n\r\n", " 401 "},
      {"a call over its cap", "POST /api/call HTTP/1.1\r\n" + host + bearer + "Content-Length: 16777217\r\n\r\n",
       " 413 "},
      {"a body on a read", "GET /control/state HTTP/1.1\r\n" + host + bearer + "Content-Length: 10\r\n\r\n", " 413 "},
      {"a length that is no number", "POST /api/call HTTP/1.1\r\n" + host + bearer + "Content-Length: 1e9\r\n\r\n",
       " 413 "},
  };
  // What follows the head is no body but a second request: a server that read
  // on after refusing would answer it as well.
  const std::string next = "GET /control/state HTTP/1.1\r\n" + host + bearer + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient raw(dev.address.port);
    ASSERT_TRUE(raw.Send(c.head + next));
    const std::string answer = raw.ReadToEnd();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")).find(c.status), 8u) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "answered past the refusal: " << answer;
  }
}

TEST(DevserverTest, StalledClientsAndEventStreamsLeaveRoomForCalls) {
  Workspace ws;
  Running dev(ws);
  const int port = dev.address.port;
  ASSERT_GT(port, 0);

  // Clients that send half a request and then nothing. They connect a few at
  // a time, each group followed by a whole request: connections are accepted
  // in order, so its answer means the group was taken off the listen queue.
  // A burst would overflow that short queue on a busy machine, and the
  // retried connects could outlast the first stalled client's read time-out.
  httplib::Client probe("127.0.0.1", port);
  probe.set_bearer_token_auth(dev.address.token.c_str());
  probe.set_keep_alive(false);
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 40; ++i) {
    stalled.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(stalled.back()->Send("GET /control/state HTTP/1.1\r\nHost: 127.0.0.1:"));
    if (i % 4 == 3) {
      ASSERT_TRUE(probe.Get("/control/state"));
    }
  }
  std::vector<std::unique_ptr<EventFollower>> streams;
  for (size_t i = 0; i < kMaxEventStreams; ++i) {
    streams.push_back(std::make_unique<EventFollower>(port, dev.address.token));
    ASSERT_TRUE(streams.back()->WaitFor(": connected"));
  }
  httplib::Client client("127.0.0.1", port);
  client.set_bearer_token_auth(dev.address.token.c_str());
  auto res = client.Get("/api/events");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);

  res = client.Post("/api/call", R"({"service":"UpdateService","method":"GetAppVersion","args":[]})",
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The call did not wait for a stalled client to time out.
  EXPECT_TRUE(std::ranges::all_of(stalled, [](const auto& raw) { return raw->Waiting(); }));

  stalled.clear();
  client.Post("/control/quit", R"({"via":"tray"})", "application/json");
  for (auto& stream : streams) EXPECT_TRUE(stream->WaitForEnd());
  EXPECT_EQ(dev.server.WaitForExit(), 0);
}

// Each read of a request is bounded, but a client that sends a byte now and
// then would hold a worker for good: enough of them held every worker.
TEST(DevserverTest, RequestsThatTrickleInAreDroppedWhileCallsAreServed) {
  Workspace ws;
  Running dev(ws);
  const int port = dev.address.port;
  ASSERT_GT(port, 0);
  httplib::Client probe("127.0.0.1", port);
  probe.set_bearer_token_auth(dev.address.token.c_str());
  probe.set_keep_alive(false);

  // More than the server's workers, each with the first byte of a head that
  // would take minutes to finish; connected a few at a time (see above).
  const std::string head = "GET /control/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::vector<std::unique_ptr<RawClient>> trickling;
  for (int i = 0; i < 140; ++i) {
    trickling.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(trickling.back()->Send(head.substr(0, 1)));
    if (i % 4 == 3) {
      ASSERT_TRUE(probe.Get("/control/state"));
    }
  }
  std::atomic<bool> done = false;
  std::thread sender([&] {
    for (size_t sent = 1; !done && sent < head.size(); ++sent) {
      std::this_thread::sleep_for(1s);
      for (auto& raw : trickling) raw->Send(head.substr(sent, 1));
    }
  });

  httplib::Client client("127.0.0.1", port);
  client.set_bearer_token_auth(dev.address.token.c_str());
  client.set_read_timeout(30, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    auto res = client.Post("/api/call", R"({"service":"UpdateService","method":"GetAppVersion","args":[]})",
                           "application/json");
    ASSERT_TRUE(res) << "call " << i << " was not served";
    EXPECT_EQ(res->status, 200);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "the calls waited for the trickling requests";
  // The trickling ones were cut off, not answered.
  for (auto& raw : trickling) EXPECT_EQ(raw->ReadToEnd(), "");
  done = true;
  sender.join();
}

// A body sent in chunks declares no length: it is counted as it comes and
// refused at the cap, not read to its end.
TEST(DevserverTest, AChunkedBodyOverTheCapIsRefusedAsItArrives) {
  Workspace ws;
  Running dev(ws);
  const int port = dev.address.port;
  ASSERT_GT(port, 0);
  RawClient raw(port);
  ASSERT_TRUE(raw.Send("POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nAuthorization: Bearer " + dev.address.token +
                       "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "100000\r\n" + std::string(size_t{1} << 20, ' ') + "\r\n";
  size_t sentMiB = 0;
  while (sentMiB < 64 && raw.Send(chunk)) ++sentMiB;
  if (sentMiB == 64) raw.Send("0\r\n\r\n");
  const std::string answer = raw.ReadToEnd();
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")).find(" 413 "), 8u) << answer.substr(0, 200);
  EXPECT_LT(sentMiB, 64u) << "the whole body was read before the refusal";

  httplib::Client client("127.0.0.1", port);
  client.set_bearer_token_auth(dev.address.token.c_str());
  auto res = client.Post("/api/call", R"({"service":"UpdateService","method":"GetAppVersion","args":[]})",
                         "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST(DevserverTest, StartUpFailureExitsWithTheError) {
  Workspace ws;
  const fs::path blocked = ws.Data();
  std::ofstream(blocked) << "a file where the data directory belongs";
  Devserver server(blocked);
  EXPECT_EQ(server.FirstLine(), "") << "no address for a program that did not start";
  EXPECT_EQ(server.WaitForExit(), 1);
}

TEST(DevserverTest, TerminationSignalQuitsAsTheTrayWould) {
  Workspace ws;
  Running dev(ws);
  ASSERT_GT(dev.address.port, 0);
  dev.server.Signal(SIGTERM);
  EXPECT_EQ(dev.server.WaitForExit(), 0);
}

}  // namespace
