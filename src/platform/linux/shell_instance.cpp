#include "platform/linux/shell_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace kv::platform::gtk {
namespace {

constexpr char kLockName[] = "kelvarine.lock";
constexpr char kSocketName[] = "kelvarine.sock";
constexpr int kConnectAttempts = 100;
constexpr int kConnectPauseMs = 50;

}  // namespace

InstanceLock::InstanceLock(int lockFd, std::unique_ptr<ChannelServer> channel)
    : lockFd_(lockFd), channel_(std::move(channel)) {}

InstanceLock::~InstanceLock() {
  // The socket goes before the lock: a start that takes the lock next
  // listens on a fresh one.
  channel_.reset();
  close(lockFd_);
}

std::filesystem::path InstanceSocketPath(const std::filesystem::path& dataDir) { return dataDir / kSocketName; }

Result<std::unique_ptr<InstanceLock>> ClaimInstance(const std::filesystem::path& dataDir, ChannelLimits limits) {
  const std::filesystem::path lockPath = dataDir / kLockName;
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(fmt::format("cannot open {}: {}", lockPath.string(), std::strerror(errno)));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) return Fail(fmt::format("cannot lock {}: {}", lockPath.string(), std::strerror(error)));
    return nullptr;
  }
  // A socket left by a program that did not end cleanly is stale: the lock
  // was free. Listen replaces it.
  auto channel = ChannelServer::Listen(InstanceSocketPath(dataDir), limits);
  if (!channel) {
    close(fd);
    return Fail(channel.error());
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd, std::move(*channel)));
}

std::expected<std::string, ChannelError> AskStartingInstance(const std::filesystem::path& dataDir,
                                                             std::string_view request, ChannelLimits limits) {
  for (int attempt = 1;; ++attempt) {
    auto reply = ExchangeOnChannel(InstanceSocketPath(dataDir), request, limits);
    if (reply || reply.error().kind != ChannelFailure::NotRunning || attempt == kConnectAttempts) return reply;
    poll(nullptr, 0, kConnectPauseMs);
  }
}

}  // namespace kv::platform::gtk
