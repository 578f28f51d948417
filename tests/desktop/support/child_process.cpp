/*
 * Runs child programs through posix_spawnp without a shell and tracks them until they are reaped.
 * Start creates the pipes it needs, spawns the child, and closes the child's pipe ends in the
 * parent. When stdout is captured, a reader thread splits it into lines and stores them in a heap
 * Output, guarded by its mutex and condition variable, where WaitForLine and Lines read them. Wait
 * reaps the child with WNOHANG, sleeping on a pidfd between checks. The destructor closes stdin,
 * sends SIGTERM and then SIGKILL to an unreaped child, and joins the reader. RunTool is a one-shot
 * variant that collects all of stdout within a deadline.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <utility>

// The parent's environment, read by mergedEnvironment as the base for every child.
extern char** environ;

namespace kv::desktoptest {
namespace {

using Clock = std::chrono::steady_clock;

// Entries are keyed by the part before '=', so a later entry replaces an earlier one: the parent's
// variables come first and the extras win. With PATH=/bin inherited and extra {"PATH=/x"}, the
// child gets PATH=/x. Entries without '=' are dropped, and the result is sorted by name because it
// comes from a std::map.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  auto add = [&](const std::string& entry) {
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry;
  };
  for (char** e = environ; *e != nullptr; ++e) add(*e);
  for (const auto& e : extra) add(e);
  std::vector<std::string> out;
  for (auto& [name, entry] : vars) out.push_back(entry);
  return out;
}

// The pointers point into the strings' buffers, so the strings must outlive the spawn call. The
// trailing nullptr is the terminator that argv and envp arrays require.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool Open() {
    int fds[2];
    // O_CLOEXEC keeps the parent's pipe ends out of every child; the dup2 actions in spawn create
    // the copies that a child is meant to keep.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

// Spawns argv with stdin/stdout redirected; -1 for a /dev/null end.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out,
            int passFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // dup2 onto the same number would keep close-on-exec: go through a spare number.
  if (passFd >= 0) {
    // The copy left at 100 also stays open in the child.
    posix_spawn_file_actions_adddup2(&actions, passFd, 100);
    posix_spawn_file_actions_adddup2(&actions, 100, passFd);
  }
  // These are copied because cStrings needs mutable data() pointers, and argv is const.
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = mergedEnvironment(env);
  auto cargs = cStrings(args);
  auto cenv = cStrings(envs);
  pid_t pid = -1;
  // posix_spawnp looks up cargs[0] in PATH. It returns an error number rather than setting errno,
  // so only rc == 0 counts as a start.
  int rc = posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

std::optional<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, ChildOptions options) {
  Pipe in;
  Pipe out;
  if (options.pipeStdin && !in.Open()) return std::nullopt;
  if (options.captureStdout && !out.Open()) return std::nullopt;
  ChildProcess child;
  child.pid_ = spawn(argv, options.env, in.read, out.write, options.passFd);
  // The parent drops the child's ends, so the reader sees EOF once the child closes stdout, and
  // the child sees EOF once stdin_ is closed.
  if (in.read >= 0) close(in.read);
  if (out.write >= 0) close(out.write);
  if (child.pid_ < 0) {
    if (in.write >= 0) close(in.write);
    if (out.read >= 0) close(out.read);
    return std::nullopt;
  }
  child.stdin_ = in.write;
  // output_ is always allocated so that WaitForLine and Lines can lock it even without capture.
  // Because it lives on the heap, the reader thread's pointer stays valid when the ChildProcess is
  // moved.
  child.output_ = std::make_unique<Output>();
  if (out.read >= 0) {
    Output* output = child.output_.get();
    int fd = out.read;
    // The reader keeps bytes in pending until a '\n' arrives. Text after the last newline is not
    // stored when the pipe ends.
    child.reader_ = std::thread([output, fd] {
      std::string pending;
      char buf[4096];
      for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
          std::lock_guard lock(output->mu);
          output->lines.push_back(pending.substr(0, nl));
          pending.erase(0, nl + 1);
          output->cv.notify_all();
        }
      }
      close(fd);
      std::lock_guard lock(output->mu);
      output->ended = true;
      output->cv.notify_all();
    });
  } else {
    // Without captured stdout, output counts as ended already, so WaitForLine returns nothing at
    // once instead of waiting out its timeout.
    child.output_->ended = true;
  }
  // The data is written in full before Start returns, then stdin is closed so the child reads EOF.
  // Without pipeStdin, stdin_ is -1 and writeAll writes nothing.
  if (!options.stdinData.empty()) {
    child.writeAll(options.stdinData);
    child.CloseStdin();
  }
  return child;
}

// The moved-from object gets pid -1 and stdin -1, so its destructor neither signals, closes, nor
// joins anything.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_(std::exchange(other.stdin_, -1)),
      status_(other.status_),
      output_(std::move(other.output_)),
      reader_(std::move(other.reader_)) {}

ChildProcess::~ChildProcess() {
  CloseStdin();
  // Only a child that has not been reaped is signalled. Each stage allows 3 seconds before
  // escalating.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGTERM);
    if (!Wait(std::chrono::seconds(3))) {
      kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(3));
    }
  }
  if (reader_.joinable()) reader_.join();
}

bool ChildProcess::WriteLine(const std::string& line) { return writeAll(line + "\n"); }

// Loops because write may accept only part of the data; returns false if stdin is closed or write
// fails.
bool ChildProcess::writeAll(const std::string& data) {
  if (stdin_ < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(stdin_, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseStdin() {
  if (stdin_ >= 0) close(std::exchange(stdin_, -1));
}

std::optional<std::string> ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& pred,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock lock(output_->mu);
  // checked persists across wakeups, so each line is tested once. It starts at 0, so a line
  // printed before this call can also match.
  size_t checked = 0;
  std::optional<std::string> found;
  output_->cv.wait_for(lock, timeout, [&] {
    for (; checked < output_->lines.size(); ++checked) {
      if (pred(output_->lines[checked])) {
        found = output_->lines[checked];
        return true;
      }
    }
    // Once stdout has ended, waiting stops even without a match.
    return output_->ended;
  });
  return found;
}

std::vector<std::string> ChildProcess::Lines() const {
  std::lock_guard lock(output_->mu);
  return output_->lines;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  // A pidfd would let poll wait; it needs no timer thread either.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The status is cached for later calls. A signal maps to 128 + the signal number, so SIGKILL
      // (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The loop ends on a waitpid error, at the deadline, or after a single check when no pidfd
    // could be opened.
    if (r < 0 || left <= 0 || pidfd < 0) break;
    pollfd p{pidfd, POLLIN, 0};
    // The pidfd becomes readable when the child exits, which wakes poll early; the next iteration
    // then reaps the child.
    poll(&p, 1, static_cast<int>(left));
  }
  if (pidfd >= 0) close(pidfd);
  return status_;
}

std::optional<std::string> RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                   std::chrono::milliseconds timeout, const std::string& stdinData) {
  Pipe in;
  Pipe out;
  if (!in.Open() || !out.Open()) return std::nullopt;
  pid_t pid = spawn(argv, env, in.read, out.write, -1);
  close(in.read);
  close(out.write);
  if (pid < 0) {
    close(in.write);
    close(out.read);
    return std::nullopt;
  }
  // Feed stdin and drain stdout together: either may be larger than a pipe.
  std::thread feeder([fd = in.write, &stdinData] {
    size_t done = 0;
    while (done < stdinData.size()) {
      ssize_t n = write(fd, stdinData.data() + done, stdinData.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  });
  std::string output;
  auto deadline = Clock::now() + timeout;
  bool timedOut = false;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out.read, POLLIN, 0};
    // A poll timeout or interruption only goes back to re-check the deadline.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(out.read, buf, sizeof buf);
    // EOF arrives only when every process holding the stdout pipe has closed it.
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  close(out.read);
  // After a timeout the child is killed so that the blocking waitpid below returns.
  if (timedOut) kill(pid, SIGKILL);
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  // Nothing is returned after a timeout, a death by signal, or a nonzero exit code.
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace kv::desktoptest
