#pragma once
// The append-only log file behind the logger's second writer.

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace kv::applog {

class LogFile {
 public:
  // Deletes `path` when it is larger than kMaxLogFileBytes (no rotation, no
  // kept copy), then opens it write-only with every write at its end,
  // creating it readable and writable by the owner only (0600) and narrowing
  // an existing file to that mode.
  static Result<std::unique_ptr<LogFile>> Open(const std::filesystem::path& path);

  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Best effort: a full disk must not stop the program.
  void Append(std::string_view line);

 private:
  explicit LogFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace kv::applog
