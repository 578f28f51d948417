/*
 * Opens an append-only log file and writes lines to it through a raw descriptor, with POSIX or
 * Windows calls chosen by platform. Open first drops an oversized file, then openAppend creates or
 * opens it and narrows its mode; the LogFile owns the descriptor and closes it when destroyed.
 */
#include "applog/log_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "applog/applog.h"

namespace kv::applog {
namespace {

int openAppend(const std::filesystem::path& path) {
#ifdef _WIN32
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The mode above applies only to a new file; an older one may be wider.
  if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
    const int err = errno;
    ::close(fd);
    // Restored after close, so Open's message reports the fchmod failure rather than close's.
    errno = err;
    return -1;
  }
  return fd;
#endif
}

}  // namespace

Result<std::unique_ptr<LogFile>> LogFile::Open(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A missing file sets ec, so nothing is removed; if the removal fails, the open below appends to
  // the old file.
  if (!ec && size > kMaxLogFileBytes) std::filesystem::remove(path, ec);

  const int fd = openAppend(path);
  if (fd < 0) {
    return Fail("open " + path.string() + ": " + std::generic_category().message(errno));
  }
  return std::unique_ptr<LogFile>(new LogFile(fd));
}

LogFile::~LogFile() {
#ifdef _WIN32
  ::_close(fd_);
#else
  ::close(fd_);
#endif
}

void LogFile::Append(std::string_view line) {
  while (!line.empty()) {
#ifdef _WIN32
    const int n = ::_write(fd_, line.data(), static_cast<unsigned>(line.size()));
#else
    const ssize_t n = ::write(fd_, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
#endif
    // An error or a zero-byte write drops the rest of the line; a partial write loops again with
    // the unwritten tail.
    if (n <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace kv::applog
