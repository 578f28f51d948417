#pragma once
// One running program per user and data directory. The first start holds a
// lock file in the data directory and listens on the channel socket beside
// it (control_socket.h); a later start or a command finds the lock taken and
// talks to the running program through the socket.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/linux/control_socket.h"

namespace kv::platform::gtk {

class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Until then requests wait in the socket's queue.
  void Serve(ChannelServer::Handler handler, ChannelServer::Log log) { channel_->Serve(std::move(handler), std::move(log)); }
  void StopServing() { channel_->Stop(); }

 private:
  friend Result<std::unique_ptr<InstanceLock>> ClaimInstance(const std::filesystem::path& dataDir,
                                                             ChannelLimits limits);
  InstanceLock(int lockFd, std::unique_ptr<ChannelServer> channel);

  int lockFd_;
  std::unique_ptr<ChannelServer> channel_;
};

// This process's claim on the data directory; nullptr when another process
// holds it.
Result<std::unique_ptr<InstanceLock>> ClaimInstance(const std::filesystem::path& dataDir, ChannelLimits limits);

std::filesystem::path InstanceSocketPath(const std::filesystem::path& dataDir);

// One exchange with the program holding the data directory, waiting a few
// seconds for one that is still starting: it takes the lock before it listens.
std::expected<std::string, ChannelError> AskStartingInstance(const std::filesystem::path& dataDir,
                                                             std::string_view request, ChannelLimits limits);

}  // namespace kv::platform::gtk
