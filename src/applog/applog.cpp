/*
 * Formats and sends log lines. Write stamps each message with local time and cuts URL queries;
 * then, under the mutex, it sends the line to the redirect alone if one is set, else to the
 * console and the file. Default's logger is never freed.
 */
#include "applog/applog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "applog/log_file.h"

namespace kv::applog {
namespace {

std::tm toLocal(int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
#ifdef _WIN32
  // Both fill the caller's struct rather than a shared one, so threads can log at once.
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace

std::string linePrefix(const std::tm& local) {
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; each field is zero-padded to a
  // fixed width.
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string withoutURLQueries(std::string_view message) {
  static constexpr std::string_view kSchemeEnd = "://";
  const auto endsURL = [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>';
  };
  std::string out;
  out.reserve(message.size());
  size_t done = 0;
  for (size_t at = message.find(kSchemeEnd); at != std::string_view::npos;
       at = message.find(kSchemeEnd, std::max(done, at + kSchemeEnd.size()))) {
    const size_t start = at + kSchemeEnd.size();
    size_t end = start;
    while (end < message.size() && !endsURL(message[end])) ++end;
    const size_t cut = message.substr(start, end - start).find_first_of("?#");
    // A URL without ? or # stays in place and is copied later with the text around it.
    if (cut == std::string_view::npos) continue;
    out.append(message.substr(done, start + cut - done));
    done = end;
  }
  out.append(message.substr(done));
  return out;
}

Writer StderrWriter() {
  return [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); };
}

Logger::Logger(const Clock& clock, Writer console) : clock_(clock), console_(std::move(console)) {}

Logger::~Logger() = default;

Result<std::filesystem::path> Logger::Setup(const std::filesystem::path& dataDir) {
  auto path = dataDir / "kelvarine.log";
  auto file = LogFile::Open(path);
  if (!file) return Fail(file.error());
  std::lock_guard lock(mu_);
  file_ = std::move(*file);
  return path;
}

void Logger::Write(std::string_view message) {
  std::string line = linePrefix(toLocal(clock_.NowUnix()));
  line.append(withoutURLQueries(message));
  line.push_back('\n');

  std::lock_guard lock(mu_);
  if (redirect_) {
    redirect_(line);
    return;
  }
  if (console_) console_(line);
  if (file_) file_->Append(line);
}

Writer Logger::exchangeRedirect(Writer writer) {
  std::lock_guard lock(mu_);
  return std::exchange(redirect_, std::move(writer));
}

Logger& Default() {
  // Never destroyed: objects torn down at exit may still log.
  static Logger* const logger = new Logger(SystemClock(), StderrWriter());
  return *logger;
}

}  // namespace kv::applog
