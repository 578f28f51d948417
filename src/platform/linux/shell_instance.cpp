#include "platform/linux/shell_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace kv::platform::gtk {
namespace {

constexpr char kLockName[] = "kelvarine.lock";
constexpr char kSocketName[] = "kelvarine.sock";
constexpr char kRequest[] = "reopen\n";
// The running program may still be starting: it takes the lock before it listens.
constexpr int kConnectAttempts = 100;
constexpr int kConnectPauseMs = 50;
constexpr int kReplyTimeoutMs = 5000;

Result<sockaddr_un> socketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) return Fail(fmt::format("instance socket path too long: {}", text));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Asks the running program to re-open and waits for its answer.
Result<> askToReopen(const std::filesystem::path& socketPath) {
  auto address = socketAddress(socketPath);
  if (!address) return Fail(address.error());
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(fmt::format("instance socket: {}", std::strerror(errno)));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
      const bool sent = write(fd, kRequest, sizeof(kRequest) - 1) == static_cast<ssize_t>(sizeof(kRequest) - 1);
      pollfd reply{.fd = fd, .events = POLLIN, .revents = 0};
      const bool answered = sent && poll(&reply, 1, kReplyTimeoutMs) == 1;
      close(fd);
      if (!answered) return Fail(std::string("the running Kelvarine did not answer"));
      return {};
    }
    close(fd);
    poll(nullptr, 0, kConnectPauseMs);
  }
  return Fail(fmt::format("cannot reach the running Kelvarine at {}", socketPath.string()));
}

// Only the same user may ask.
gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  GCredentials* peer = g_socket_get_credentials(socket, nullptr);
  const bool sameUser = peer && g_credentials_get_unix_user(peer, nullptr) == getuid();
  if (peer) g_object_unref(peer);
  if (!sameUser) return TRUE;
  g_socket_send(socket, "ok\n", 3, nullptr, nullptr);
  auto& onReopen = *static_cast<std::function<void()>*>(data);
  if (onReopen) onReopen();
  return TRUE;
}

}  // namespace

InstanceLock::InstanceLock(int lockFd, std::filesystem::path socketPath, GSocketService* service)
    : lockFd_(lockFd), socketPath_(std::move(socketPath)), service_(service) {
  g_signal_connect(service_, "incoming", G_CALLBACK(onIncoming), &onReopen_);
}

InstanceLock::~InstanceLock() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_signal_handlers_disconnect_by_data(service_, &onReopen_);
  g_object_unref(service_);
  std::error_code ec;
  std::filesystem::remove(socketPath_, ec);
  close(lockFd_);
}

void InstanceLock::OnReopen(std::function<void()> onReopen) { onReopen_ = std::move(onReopen); }

Result<std::unique_ptr<InstanceLock>> ClaimInstance(const std::filesystem::path& dataDir) {
  const std::filesystem::path lockPath = dataDir / kLockName;
  const std::filesystem::path socketPath = dataDir / kSocketName;
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(fmt::format("cannot open {}: {}", lockPath.string(), std::strerror(errno)));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) return Fail(fmt::format("cannot lock {}: {}", lockPath.string(), std::strerror(error)));
    if (auto asked = askToReopen(socketPath); !asked) return Fail(asked.error());
    return nullptr;
  }
  // A socket left by a program that did not end cleanly is stale: the lock was free.
  std::error_code ec;
  std::filesystem::remove(socketPath, ec);
  if (auto address = socketAddress(socketPath); !address) {
    close(fd);
    return Fail(address.error());
  }
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socketPath.c_str());
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) {
    std::string message = fmt::format("cannot listen on {}: {}", socketPath.string(), error->message);
    g_error_free(error);
    g_object_unref(service);
    close(fd);
    return Fail(std::move(message));
  }
  chmod(socketPath.c_str(), 0600);
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd, socketPath, service));
}

}  // namespace kv::platform::gtk
