#pragma once
// A large import document written as it is generated, and the peak memory
// of work run in a child process, for the import's memory bound (Linux).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace kv::testsupport {

struct ImportDocumentSize {
  int64_t bytes = 0;
  int64_t clips = 0;
};

// An export document of at least `bytes` and one clip, newest clip first, every clip
// distinct, every 1000th pinned; the texts are ~2 KiB of words.
inline ImportDocumentSize WriteImportDocument(const std::filesystem::path& file, int64_t bytes) {
  std::ofstream out(file, std::ios::binary);
  std::string words;
  for (int i = 0; words.size() < 2000; ++i) words += fmt::format("word{} 开发 ", i * 7919 % 10007);
  out << "{\n  \"version\": 1,\n  \"exportedAt\": 1700000000,\n  \"clips\": [";
  ImportDocumentSize size;
  size.bytes = static_cast<int64_t>(out.tellp());
  do {
    const std::string clip = fmt::format("{}\n    {{\"content\": \"clip {} {}\", \"pinned\": {}, \"createdAt\": {}}}",
                                         size.clips == 0 ? "" : ",", size.clips, words,
                                         size.clips % 1000 == 0 ? "true" : "false", 1700000000 - size.clips);
    out << clip;
    size.bytes += static_cast<int64_t>(clip.size());
    ++size.clips;
  } while (size.bytes < bytes);
  out << "\n  ]\n}";
  size.bytes = static_cast<int64_t>(out.tellp());
  return size;
}

struct ChildRun {
  int status = -1;     // the work's result; -1 when the child did not end normally
  int64_t peakKiB = 0;  // the child's peak resident memory
};

// Runs `work` in a child process: its peak memory is its own, not the
// test's so far.
inline std::optional<ChildRun> RunInChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) _exit(work());
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return std::nullopt;
  return ChildRun{.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1, .peakKiB = usage.ru_maxrss};
}

}  // namespace kv::testsupport
