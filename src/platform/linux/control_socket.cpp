/*
 * Runs a per-user request channel over a Unix socket. ChannelServer::Listen binds a socket file
 * readable only by its owner, Serve starts one thread that takes clients one at a time, and Stop
 * wakes that thread through an eventfd and joins it. Each client sends one line, gets the
 * handler's one-line reply and is closed. ExchangeOnChannel is the client side: it connects, sends
 * a line and reads one reply line under a single deadline, sorting failures into not running,
 * refused and broken.
 */
#include "platform/linux/control_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace kv::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 16;

Result<sockaddr_un> socketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The path and its terminating NUL must both fit in sun_path: with a 108-byte sun_path, a
  // 107-character path fits and a 108-character one fails.
  if (text.size() >= sizeof(address.sun_path)) return Fail(fmt::format("instance socket path too long: {}", text));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamps to zero, so poll on an expired deadline returns at once instead of waiting forever, as
  // a negative timeout would.
  return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
  pollfd p{.fd = fd, .events = events, .revents = 0};
  int ready = 0;
  do {
    // After an EINTR the remaining time is worked out again, so interruptions never stretch the
    // deadline.
    ready = poll(&p, 1, msLeft(deadline));
  } while (ready < 0 && errno == EINTR);
  // Any reported event counts as ready, hangup and error included; the following recv or send then
  // reports the failure.
  return ready == 1;
}

enum class LineEnd { Complete, TooLong, Cut };

// Reads up to the first line feed; never more than max + 1 bytes.
LineEnd readLine(int fd, size_t max, Clock::time_point deadline, std::string& line) {
  char buffer[64 * 1024];
  while (true) {
    // Bytes after the first line feed are dropped, and only the part before it is measured against
    // max.
    if (const size_t end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return line.size() > max ? LineEnd::TooLong : LineEnd::Complete;
    }
    if (line.size() > max) return LineEnd::TooLong;
    if (!waitFor(fd, POLLIN, deadline)) return LineEnd::Cut;
    // Caps each read so the line never grows past max + 1 bytes: with max 10 and 4 bytes held, at
    // most 7 more are read, and 11 bytes with no line feed give TooLong.
    const size_t room = std::min(sizeof(buffer), max + 1 - line.size());
    const ssize_t got = recv(fd, buffer, room, 0);
    if (got < 0 && errno == EINTR) continue;
    // A recv of 0 means the peer closed before sending a line feed.
    if (got <= 0) return LineEnd::Cut;
    line.append(buffer, static_cast<size_t>(got));
  }
}

// False when the peer went away or the time ran out.
bool writeAll(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<ChannelServer>> ChannelServer::Listen(const std::filesystem::path& path, ChannelLimits limits) {
  auto address = socketAddress(path);
  if (!address) return Fail(address.error());
  std::error_code ec;
  // Clears a socket file left behind by an earlier run, because bind fails on an existing path; an
  // error here is ignored.
  std::filesystem::remove(path, ec);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(fmt::format("instance socket: {}", std::strerror(errno)));
  // Owner-only before anyone can connect: nothing connects before listen().
  if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, kListenBacklog) != 0) {
    std::string message = fmt::format("cannot listen on {}: {}", path.string(), std::strerror(errno));
    close(fd);
    // bind may already have created the file before chmod or listen failed.
    std::filesystem::remove(path, ec);
    return Fail(std::move(message));
  }
  // Gives Stop a way to wake run, whose poll otherwise waits with no timeout.
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    std::string message = fmt::format("instance socket: {}", std::strerror(errno));
    close(fd);
    std::filesystem::remove(path, ec);
    return Fail(std::move(message));
  }
  return std::unique_ptr<ChannelServer>(new ChannelServer(fd, wake, path, limits));
}

ChannelServer::ChannelServer(int listenFd, int wakeFd, std::filesystem::path path, ChannelLimits limits)
    : listenFd_(listenFd), wakeFd_(wakeFd), path_(std::move(path)), limits_(limits) {}

ChannelServer::~ChannelServer() {
  // Joins the thread before the descriptors are closed, so run never polls a closed descriptor.
  Stop();
  close(listenFd_);
  close(wakeFd_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

void ChannelServer::Serve(Handler handler, Log log) {
  // A second Serve while the thread runs is ignored, along with its handler.
  if (thread_.joinable()) return;
  thread_ = std::thread([this, handler = std::move(handler), log = std::move(log)] { run(handler, log); });
}

void ChannelServer::Stop() {
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof(one));
  thread_.join();
}

void ChannelServer::run(const Handler& handler, const Log& log) {
  while (true) {
    pollfd fds[2] = {{.fd = listenFd_, .events = POLLIN, .revents = 0}, {.fd = wakeFd_, .events = POLLIN, .revents = 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log(fmt::format("control: waiting for clients failed: {}", std::strerror(errno)));
      return;
    }
    // The wake is checked before accept, so a client still queued at shutdown is not served.
    if (fds[1].revents != 0) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd, handler, log);
    close(fd);
  }
}

void ChannelServer::answer(int fd, const Handler& handler, const Log& log) {
  // The file mode keeps other users out; the check holds even where the
  // directory's or the socket's mode was changed.
  ucred peer{};
  socklen_t size = sizeof(peer);
  // When getsockopt fails, peer.uid keeps its zeroed value, and the log shows 0.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
    log(fmt::format("control: refused a client of uid {}", peer.uid));
    return;
  }
  std::string line;
  // One deadline covers the whole request, so a slow client holds the single serving thread for at
  // most requestTimeout.
  const LineEnd end = readLine(fd, limits_.maxRequest, Clock::now() + limits_.requestTimeout, line);
  std::string reply;
  switch (end) {
    case LineEnd::Complete:
      reply = handler(std::string_view(line));
      break;
    case LineEnd::TooLong:
      log(fmt::format("control: refused a request over {} bytes", limits_.maxRequest));
      // The handler gets an error instead of a line, so it can word the refusal itself.
      reply = handler(Fail(fmt::format("request over {} bytes", limits_.maxRequest)));
      break;
    case LineEnd::Cut:
      // A cut request gets no reply; run closes the connection.
      return;
  }
  reply.push_back('\n');
  (void)writeAll(fd, reply, Clock::now() + limits_.requestTimeout);
}

std::expected<std::string, ChannelError> ExchangeOnChannel(const std::filesystem::path& path, std::string_view request,
                                                           ChannelLimits limits) {
  auto address = socketAddress(path);
  if (!address) return std::unexpected(ChannelError{ChannelFailure::Broken, address.error().message});
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(ChannelError{ChannelFailure::Broken, std::strerror(errno)});
  if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    const int error = errno;
    close(fd);
    // ENOENT means there is no socket file, ECONNREFUSED means a file with nobody listening, and
    // EACCES or EPERM means the file's mode keeps this user out.
    const ChannelFailure kind = error == ENOENT || error == ECONNREFUSED ? ChannelFailure::NotRunning
                                : error == EACCES || error == EPERM   ? ChannelFailure::Refused
                                                                      : ChannelFailure::Broken;
    return std::unexpected(ChannelError{kind, fmt::format("{}: {}", path.string(), std::strerror(error))});
  }
  // One deadline bounds both the send and the wait for the reply.
  const auto deadline = Clock::now() + limits.replyTimeout;
  std::string line(request);
  line.push_back('\n');
  // A program that refuses the request may answer and close before reading
  // it all: the send then fails, yet the answer is there to read.
  (void)writeAll(fd, line, deadline);
  std::string reply;
  const LineEnd end = readLine(fd, limits.maxReply, deadline, reply);
  close(fd);
  switch (end) {
    case LineEnd::Complete:
      return reply;
    case LineEnd::TooLong:
      return std::unexpected(ChannelError{ChannelFailure::Broken, "the reply is too large"});
    case LineEnd::Cut:
      break;
  }
  // Cut covers both a timeout and a close before any line feed arrived.
  return std::unexpected(ChannelError{ChannelFailure::Refused, "the running Kelvarine did not answer"});
}

}  // namespace kv::platform::gtk
