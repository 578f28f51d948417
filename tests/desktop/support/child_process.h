#pragma once
// A child program started without a shell, its stdin and stdout optionally
// piped, killed and reaped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kv::desktoptest {

struct ChildOptions {
  std::vector<std::string> env;  // "NAME=value" added to (or replacing in) the environment
  bool pipeStdin = false;
  bool captureStdout = false;  // stdout lines kept for WaitForLine; otherwise /dev/null
  int passFd = -1;             // a descriptor the child inherits under the same number
  std::string stdinData;       // written to the child's stdin, then closed (needs pipeStdin)
};

class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH); nothing when it could not start.
  static std::optional<ChildProcess> Start(const std::vector<std::string>& argv, ChildOptions options = {});
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Writes a line (a newline is added) to the child's stdin.
  bool WriteLine(const std::string& line);
  void CloseStdin();

  // Waits until a stdout line satisfies pred; returns it, or nothing after
  // the timeout or once stdout ended without one.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& pred,
                                         std::chrono::milliseconds timeout);
  // Every stdout line so far.
  std::vector<std::string> Lines() const;

  // Waits for the exit; the exit status, or nothing after the timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  struct Output {
    mutable std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;
    bool ended = false;
  };

  ChildProcess() = default;
  bool writeAll(const std::string& data);

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::optional<int> status_;
  std::unique_ptr<Output> output_;
  std::thread reader_;
};

// Runs a tool to its end and returns its stdout, or nothing when it could not
// run, failed, or did not end within the timeout.
std::optional<std::string> RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                   const std::string& stdinData = {});

}  // namespace kv::desktoptest
