#pragma once
// The pages' calls as the desktop shells route them: through the shared
// PageBridge, on the simulated shell's UI thread. A browser tab is no window
// of the program, so the "Window" calls do nothing here.

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "shell/json.h"
#include "shell/page_bridge.h"

namespace kv::devserver {

class Desk;

class PageCalls {
 public:
  explicit PageCalls(Desk& desk);
  ~PageCalls();
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // Answers one call; any thread. Waits for the answer, which always comes:
  // once the program has ended every waiting call fails.
  Result<shell::Json> Call(const std::string& service, const std::string& method, shell::Json args);

 private:
  class TabWindow;

  // A message from the bridge to the page: a call's answer.
  void deliver(const std::string& message);
  void failWaiting(const std::string& message);
  void post(std::function<void()> fn);

  Desk& desk_;
  std::unique_ptr<TabWindow> window_;
  std::shared_ptr<shell::PageBridge> bridge_;

  std::mutex mu_;
  int64_t lastId_ = 0;
  std::map<int64_t, std::promise<Result<shell::Json>>> waiting_;
};

}  // namespace kv::devserver
