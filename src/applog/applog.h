#pragma once
// The process-wide logger: every line goes to the standard error stream and,
// once Setup has opened it, to "kelvarine.log" in the data directory.
//
// Lines are English, name their area ("hotkey: registered {}={}") and never
// carry clipboard contents. There are no levels.
//
//   applog::Log("queue: removed pasted item id={}, remaining {}", id, n);

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/error.h"

namespace kv::applog {

// Receives one finished line, line feed included.
using Writer = std::function<void(std::string_view line)>;

// The log file is deleted at start when it is larger than this.
inline constexpr std::uintmax_t kMaxLogFileBytes = 2 * 1024 * 1024;

// "2026/12/16 10:05:03 " for a broken-down local time.
std::string linePrefix(const std::tm& local);

// The message with the query and fragment of every "scheme://..." URL cut
// off: they may carry tokens or search words, which the log must not keep.
std::string withoutURLQueries(std::string_view message);

// Writes to the standard error stream.
Writer StderrWriter();

class LogFile;

// A logger with its own writers. The process has one (Default); tests build
// their own with a manual clock and capturing writers.
class Logger {
 public:
  Logger(const Clock& clock, Writer console);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Opens <dataDir>/kelvarine.log for appending (created 0600, an existing
  // file narrowed to 0600; deleted first when over kMaxLogFileBytes) as the
  // second writer after the console.
  // On failure lines keep going to the console only.
  Result<std::filesystem::path> Setup(const std::filesystem::path& dataDir);

  // Writes prefix + message + '\n' whole to every writer, console first;
  // URLs lose their queries (withoutURLQueries).
  void Write(std::string_view message);

  template <typename... Args>
  void Log(fmt::format_string<Args...> format, Args&&... args) {
    Write(fmt::format(format, std::forward<Args>(args)...));
  }

  // Replaces all writers by `writer` until the returned value is restored;
  // used by ScopedRedirect.
  Writer exchangeRedirect(Writer writer);

 private:
  std::mutex mu_;
  const Clock& clock_;
  Writer console_;
  std::unique_ptr<LogFile> file_;
  Writer redirect_;
};

// The process-wide logger: system clock, standard error stream. It lives
// until the process ends, so the log file stays open to the last line.
Logger& Default();

inline Result<std::filesystem::path> Setup(const std::filesystem::path& dataDir) {
  return Default().Setup(dataDir);
}

template <typename... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
  Default().Log(format, std::forward<Args>(args)...);
}

// For tests of code that logs: while alive, the process-wide logger's lines
// go to `writer` only. Restores the previous writers when destroyed.
class ScopedRedirect {
 public:
  explicit ScopedRedirect(Writer writer) : previous_(Default().exchangeRedirect(std::move(writer))) {}
  ~ScopedRedirect() { Default().exchangeRedirect(std::move(previous_)); }
  ScopedRedirect(const ScopedRedirect&) = delete;
  ScopedRedirect& operator=(const ScopedRedirect&) = delete;

 private:
  Writer previous_;
};

}  // namespace kv::applog
