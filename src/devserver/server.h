#pragma once
// The devserver's HTTP side, on the loopback interface only: the pages'
// service calls (POST /api/call), the event stream (GET /api/events), the
// control API (GET /control/state, POST /control/<action>) and the embedded
// front end. Every request must carry the access token (frontend/BRIDGE.md).

#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"

namespace httplib {
class Server;
}
namespace kv::app {
class App;
}

namespace kv::devserver {

class CompressedAssets;
class Control;
class Desk;
class EventStream;
class PageCalls;
class RequestDeadlines;

class Server {
 public:
  Server(std::string token, Desk& desk, app::App& app, EventStream& events, Control& control);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0: a free port); the port bound.
  Result<int> Bind(int port);
  // Serves until Stop; returns at once when not bound or already stopped.
  void Listen();
  // Ends Listen, also one that has not got going yet; idempotent.
  void Stop();

 private:
  void routes();

  const std::string token_;
  app::App& app_;
  EventStream& events_;
  Control& control_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<PageCalls> pageCalls_;
  std::unique_ptr<CompressedAssets> compressed_;
  std::unique_ptr<RequestDeadlines> deadlines_;
  int port_ = 0;
  std::mutex listenMu_;
  bool stopped_ = false;
  bool listening_ = false;
};

}  // namespace kv::devserver
