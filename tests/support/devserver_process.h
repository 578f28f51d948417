#pragma once
// The built devserver as a child process, for the tests that drive it over
// HTTP: its first line (the address) read, its exit awaited with a bound.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace kv::testsupport {

// Only a guard against a hang; nothing is timed.
inline constexpr auto kDevserverHangGuard = std::chrono::seconds(60);

struct DevserverAddress {
  int port = 0;
  std::string token;
};

// "devserver: listening http://127.0.0.1:PORT/?token=TOKEN\n"; port 0 when
// the line is not of that form.
inline DevserverAddress ParseDevserverAddress(const std::string& line) {
  static constexpr std::string_view kPrefix = "devserver: listening http://127.0.0.1:";
  static constexpr std::string_view kQuery = "/?token=";
  std::string_view rest = line;
  if (!rest.starts_with(kPrefix) || !rest.ends_with('\n')) return {};
  rest.remove_prefix(kPrefix.size());
  rest.remove_suffix(1);
  const size_t query = rest.find(kQuery);
  if (query == std::string_view::npos || query == 0 || query > 5) return {};
  DevserverAddress address;
  for (const char c : rest.substr(0, query)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    address.port = address.port * 10 + (c - '0');
  }
  address.token = std::string(rest.substr(query + kQuery.size()));
  return address;
}

// The devserver on a free port with the given data directory; killed if a
// test leaves it running.
class DevserverProcess {
 public:
  DevserverProcess(const std::string& binary, const std::filesystem::path& dataDir) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {binary, "--port", "0", "--data-dir", dataDir.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    spawned_ = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
  }

  ~DevserverProcess() {
    if (spawned_ && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_) fclose(stdout_);
  }
  DevserverProcess(const DevserverProcess&) = delete;
  DevserverProcess& operator=(const DevserverProcess&) = delete;

  // The first line the devserver prints; empty when it printed none.
  std::string FirstLine() {
    if (!stdout_) return "";
    char* line = nullptr;
    size_t size = 0;
    const ssize_t n = getline(&line, &size, stdout_);
    std::string text = n > 0 ? std::string(line, static_cast<size_t>(n)) : "";
    free(line);
    return text;
  }

  void Signal(int sig) { kill(pid_, sig); }

  // The exit status; -1 after a signal, -2 when it still runs after the guard.
  int WaitForExit() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDevserverHangGuard;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  bool spawned_ = false;
  bool reaped_ = false;
  FILE* stdout_ = nullptr;
};

}  // namespace kv::testsupport
