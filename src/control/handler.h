#pragma once
// The running program's side of the command line: answers one request with
// the services the pages call, so a command follows the same rules as the
// panel and the settings view. Runs on the channel's own thread; the
// services hand window work to the UI thread themselves.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "control/protocol.h"

namespace kv::coordinator {
class Coordinator;
}
namespace kv::services {
class ClipService;
class QueueService;
}  // namespace kv::services

namespace kv::control {

struct HandlerDeps {
  coordinator::Coordinator& coordinator;
  services::ClipService& clips;
  services::QueueService& queue;
  std::filesystem::path dataDir;
  // A later plain start of the program: what re-opening the application does.
  std::function<void()> reopen;
  // The tray's quit item.
  std::function<void()> quit;
};

class CommandHandler {
 public:
  explicit CommandHandler(HandlerDeps deps);

  // One request line in, one reply line out.
  std::string HandleLine(std::string_view line);
  Reply Handle(const Request& request);

 private:
  HandlerDeps d_;
};

}  // namespace kv::control
