/*
 * Runs a watcher thread that, every 200 ms, walks the process's open descriptors, picks the TCP
 * sockets connected to the server's port and keys their state by peer port. Arrived and Answered,
 * called from server threads, stop a connection's clock and restart it. Each sweep shuts down any
 * connection that is not being served and whose clock exceeds limit_. It then forgets connections
 * no longer present, except those still being served.
 */
#include "devserver/request_deadline.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "applog/applog.h"

namespace kv::devserver {
namespace {

constexpr auto kSweepEvery = std::chrono::milliseconds(200);

// The peer port of a connected TCP socket on this local port; 0 otherwise.
int peerPortOn(int fd, int port) {
  // Rejects non-sockets and sockets not bound over IPv4 to this port. The listening socket has no
  // peer, so getpeername fails on it and it also gives 0.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return 0;
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET ||
      ntohs(local.sin_port) != port) {
    return 0;
  }
  sockaddr_in peer{};
  size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return 0;  // the listening socket
  return ntohs(peer.sin_port);
}

}  // namespace

void RequestDeadlines::Start(int port) {
  std::lock_guard lock(mu_);
  // A second Start is ignored while the watcher runs.
  if (thread_.joinable()) return;
  thread_ = std::jthread([this, port](std::stop_token stop) { watch(stop, port); });
}

void RequestDeadlines::Stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void RequestDeadlines::Arrived(int peerPort) {
  std::lock_guard lock(mu_);
  connections_[peerPort].serving = true;
}

void RequestDeadlines::Answered(int peerPort) {
  std::lock_guard lock(mu_);
  // Replacing the whole entry restarts the clock now, for the next request on this connection.
  connections_[peerPort] = {.since = std::chrono::steady_clock::now(), .serving = false};
}

void RequestDeadlines::watch(std::stop_token stop, int port) {
  std::unique_lock lock(mu_);
  // The predicate never holds, so the wait returns false both on timeout and on a stop request;
  // the explicit check ends the loop. The lock is dropped during the sweep, which takes it per
  // descriptor.
  while (!wake_.wait_for(lock, stop, kSweepEvery, [] { return false; })) {
    if (stop.stop_requested()) return;
    lock.unlock();
    sweep(port);
    lock.lock();
  }
}

void RequestDeadlines::sweep(int port) {
  std::error_code ec;
  std::set<int> seen;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    const int peer = peerPortOn(fd, port);
    if (peer == 0) continue;
    seen.insert(peer);
    bool late = false;
    {
      std::lock_guard lock(mu_);
      // A connection first seen here starts its clock now. With an 8 s limit, one first seen at 0
      // s and still not serving at 8.2 s is shut down.
      auto [it, fresh] = connections_.try_emplace(peer, Connection{.since = now, .serving = false});
      late = !it->second.serving && now - it->second.since > limit_;
    }
    // Ends the library's reads on it; the library closes it.
    if (late && peerPortOn(fd, port) == peer && shutdown(fd, SHUT_RDWR) == 0) {
      applog::Log("devserver: dropped a request from port {} that took more than {} ms to arrive", peer,
                  limit_.count());
    }
  }
  // One being served may be newer than this sweep: it goes once answered.
  std::lock_guard lock(mu_);
  // An entry that is being served but was not seen stays, and its Answered call resets it.
  std::erase_if(connections_, [&](const auto& entry) { return !entry.second.serving && !seen.contains(entry.first); });
}

}  // namespace kv::devserver
