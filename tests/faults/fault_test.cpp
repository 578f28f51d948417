// The program under faults a user's machine produces: the process killed
// mid-work, then started again on the same data directory.

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "faults/program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kv::faults::Database;
using kv::faults::Program;
using kv::testsupport::kDevserverHangGuard;

TEST(CrashTest, EveryAcknowledgedCopySurvivesKillsDuringCaptureBursts) {
  kv::testsupport::TempDir dir;
  const fs::path data = dir.path() / "data";
  constexpr int kRounds = 3;
  constexpr size_t kCopiesBeforeKill = 40;
  std::vector<std::string> acknowledged;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    Program program(data);
    ASSERT_TRUE(program.Started());
    std::mutex mu;
    std::condition_variable enough;
    size_t ackedThisRound = 0;
    // Copies one after another until the process is gone; each answered
    // copy has been handled by the program.
    std::thread copier([&] {
      for (int i = 0;; ++i) {
        const std::string text = "round " + std::to_string(round) + " copy " + std::to_string(i);
        const json answer = program.Control("copy", {{"text", text}});
        if (!answer.is_object() || !answer.contains("result")) return;
        std::lock_guard lock(mu);
        acknowledged.push_back(text);
        if (++ackedThisRound == kCopiesBeforeKill) enough.notify_all();
      }
    });
    {
      std::unique_lock lock(mu);
      EXPECT_TRUE(enough.wait_for(lock, kDevserverHangGuard, [&] { return ackedThisRound >= kCopiesBeforeKill; }));
    }
    program.Process().Signal(SIGKILL);
    copier.join();
    EXPECT_EQ(program.Process().WaitForExit(), -1);
  }

  // It starts again on what the kills left, and ends cleanly.
  {
    Program program(data);
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.Quit(), 0);
  }
  Database db(data / "clips.db");
  EXPECT_EQ(db.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  const std::vector<std::string> stored = db.Column("SELECT content FROM clips");
  for (const std::string& text : acknowledged) {
    EXPECT_NE(std::ranges::find(stored, text), stored.end()) << text;
  }
  EXPECT_GE(acknowledged.size(), kRounds * kCopiesBeforeKill);
}

}  // namespace
