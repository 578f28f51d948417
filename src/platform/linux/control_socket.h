#pragma once
// The single-instance channel: a Unix stream socket in the data directory,
// reachable by its owner only (file mode 0600, and the peer's uid checked
// on every connection). One exchange per connection: a request line in, a
// reply line out, each bounded in size and time. What the lines mean is the
// caller's (control/protocol.h).

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"

namespace kv::platform::gtk {

struct ChannelLimits {
  size_t maxRequest = 0;  // bytes, without the line feed
  size_t maxReply = 0;
  std::chrono::milliseconds requestTimeout{0};  // the server's wait for a request
  std::chrono::milliseconds replyTimeout{0};    // the client's wait for a reply
};

class ChannelServer {
 public:
  // The request line, or why there is none to act on (over the size bound,
  // cut off); the answer to write back.
  using Handler = std::function<std::string(const Result<std::string_view>& request)>;
  using Log = std::function<void(std::string line)>;

  // Binds and listens at `path`, replacing a stale socket there; nothing is
  // answered before Serve.
  static Result<std::unique_ptr<ChannelServer>> Listen(const std::filesystem::path& path, ChannelLimits limits);
  // Stops serving and removes the socket file.
  ~ChannelServer();
  ChannelServer(const ChannelServer&) = delete;
  ChannelServer& operator=(const ChannelServer&) = delete;

  // Answers connections one after another on a thread of its own until Stop.
  void Serve(Handler handler, Log log);
  // Waits for the exchange in progress; later connections are not answered.
  void Stop();

 private:
  ChannelServer(int listenFd, int wakeFd, std::filesystem::path path, ChannelLimits limits);
  void run(const Handler& handler, const Log& log);
  void answer(int fd, const Handler& handler, const Log& log);

  int listenFd_;
  int wakeFd_;
  std::filesystem::path path_;
  ChannelLimits limits_;
  std::thread thread_;
};

enum class ChannelFailure {
  NotRunning,  // nothing listens at the path
  Refused,     // no access, or the program closed without an answer
  Broken,      // any other failure on the way
};

struct ChannelError {
  ChannelFailure kind;
  std::string message;
};

// One exchange with the program listening at `path`: the reply line.
std::expected<std::string, ChannelError> ExchangeOnChannel(const std::filesystem::path& path, std::string_view request,
                                                           ChannelLimits limits);

}  // namespace kv::platform::gtk
