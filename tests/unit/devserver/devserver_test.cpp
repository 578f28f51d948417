// The devserver binary end to end: started on a free port, it prints its
// address and token, refuses requests without the token, answers service
// calls, streams events and obeys the control API.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Only a guard against a hang; nothing is timed.
constexpr auto kHangGuard = 60s;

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

// The devserver process; killed if a test leaves it running.
class Devserver {
 public:
  explicit Devserver(const Workspace& ws) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string data = ws.Data().string();
    std::vector<std::string> args = {KELVARINE_DEVSERVER, "--port", "0", "--data-dir", data};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    spawned_ = posix_spawn(&pid_, KELVARINE_DEVSERVER, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
  }

  ~Devserver() {
    if (spawned_ && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_) fclose(stdout_);
  }

  // The first line the devserver prints.
  std::string FirstLine() {
    if (!stdout_) return "";
    char* line = nullptr;
    size_t size = 0;
    const ssize_t n = getline(&line, &size, stdout_);
    std::string text = n > 0 ? std::string(line, static_cast<size_t>(n)) : "";
    free(line);
    return text;
  }

  int WaitForExit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  bool spawned_ = false;
  bool reaped_ = false;
  FILE* stdout_ = nullptr;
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

struct Address {
  int port = 0;
  std::string token;
};

// "devserver: listening http://127.0.0.1:PORT/?token=TOKEN\n"; port 0 when
// the line is not of that form.
Address parseAddress(const std::string& line) {
  static constexpr std::string_view kPrefix = "devserver: listening http://127.0.0.1:";
  static constexpr std::string_view kQuery = "/?token=";
  std::string_view rest = line;
  if (!rest.starts_with(kPrefix) || !rest.ends_with('\n')) return {};
  rest.remove_prefix(kPrefix.size());
  rest.remove_suffix(1);
  const size_t query = rest.find(kQuery);
  if (query == std::string_view::npos || query == 0 || query > 5) return {};
  Address address;
  for (const char c : rest.substr(0, query)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    address.port = address.port * 10 + (c - '0');
  }
  address.token = std::string(rest.substr(query + kQuery.size()));
  return address;
}

json bodyOf(const httplib::Result& res) { return res ? json::parse(res->body, nullptr, false) : json(); }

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

}  // namespace
