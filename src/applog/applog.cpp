#include "applog/applog.h"

#include <cstdio>

#include "applog/log_file.h"

namespace kv::applog {
namespace {

std::tm toLocal(int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace

std::string linePrefix(const std::tm& local) {
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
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
  line.reserve(line.size() + message.size() + 1);
  line.append(message);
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
