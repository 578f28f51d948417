/*
 * Writes text to a temporary file in the target's directory and then renames it over the target,
 * so the target holds either its old contents or the complete new text. The POSIX writer uses a
 * unique mkstemp name and fsyncs before closing. The Windows writer uses a fixed ".tmp" suffix
 * through an ofstream. A writer that fails removes its own temporary file, and WriteFileReplacing
 * removes it if the rename fails.
 */
#include "store/export_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kv::store {
namespace {

#ifndef _WIN32
Result<std::filesystem::path> writeTemporary(const std::filesystem::path& target, std::string_view text) {
  // A hidden name in the target's own directory, so the rename stays within one filesystem;
  // mkstemp replaces the X's.
  std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());  // created 0600
  if (fd < 0) return Fail(std::string("create temporary file: ") + std::strerror(errno));
  const std::filesystem::path file = name;
  auto fail = [&](const char* what) -> Result<std::filesystem::path> {
    // errno is captured before close and unlink can overwrite it.
    const std::string cause = std::strerror(errno);
    ::close(fd);
    ::unlink(file.c_str());
    return Fail(std::string(what) + ": " + cause);
  };
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // Interrupted writes are retried. A zero-byte write counts as failure so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("fsync");
  // close can report a deferred write error, so its result is checked as well.
  if (::close(fd) != 0) {
    ::unlink(file.c_str());
    return Fail(std::string("close: ") + std::strerror(errno));
  }
  return file;
}
#else
Result<std::filesystem::path> writeTemporary(const std::filesystem::path& target, std::string_view text) {
  auto file = target;
  file += L".tmp";
  // trunc discards any leftover from an earlier failed run under the same name.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.flush();
  if (out) out.close();
  // Each step runs only while the stream is still good, so a failure at any step lands here.
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return Fail("write temporary file");
  }
  return file;
}
#endif

}  // namespace

Result<> WriteFileReplacing(const std::filesystem::path& target, std::string_view text) {
  auto temporary = writeTemporary(target, text);
  if (!temporary) return Fail(temporary.error());
  std::error_code ec;
  std::filesystem::rename(*temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(*temporary, ignored);
    return Fail("rename: " + ec.message());
  }
  return {};
}

}  // namespace kv::store
