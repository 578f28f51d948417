// The database and its files under faults: a full disk under an export, a
// database written by a newer program, an import cut short by a kill.

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "faults/program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kv::faults::Database;
using kv::faults::Program;
using nlohmann::json;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small tmpfs, unmounted when the object goes.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount(at_.c_str());
  }
  bool Mounted() const { return mounted_; }
  // Writes a file until the disk refuses another byte.
  void Fill() {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
    filler.clear();
    for (char c = 'y'; filler.put(c) && filler.flush();) {
    }
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST(StoreFaultTest, ExportOnAFullDiskLeavesTheOldFileWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs as the full disk";
  kv::testsupport::TempDir dir;
  SmallDisk disk(dir.path() / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs was refused here";
  const fs::path backup = dir.path() / "disk" / "backup.json";
  const std::string old = R"({"version":1,"exportedAt":1,"clips":[{"content":"kept","pinned":true,"createdAt":1}]})";
  std::ofstream(backup, std::ios::binary) << old;
  disk.Fill();

  Program program(dir.path() / "data");
  ASSERT_TRUE(program.Started());
  for (int i = 0; i < 20; ++i) program.Control("copy", {{"text", "entry " + std::to_string(i) + std::string(4000, 'z')}});
  program.Control("dialog", {{"answer", "path"}, {"path", backup.string()}});
  const json answer = program.Call("ClipService", "ExportHistoryJSON", {false});
  EXPECT_TRUE(answer.contains("error")) << answer.dump();
  EXPECT_TRUE(readFile(backup) == old) << "the old backup was changed";
  EXPECT_EQ(program.Quit(), 0);
}

TEST(StoreFaultTest, ADatabaseOfANewerVersionIsNeverWritten) {
  kv::testsupport::TempDir dir;
  const fs::path data = dir.path() / "data";
  {
    Program program(data);
    ASSERT_TRUE(program.Started());
    program.Control("copy", {{"text", "from the newer program"}});
    ASSERT_EQ(program.Quit(), 0);
  }
  Database(data / "clips.db", Database::kWrite).Run("INSERT OR REPLACE INTO settings VALUES ('schema_version', '99')");
  const std::string before = readFile(data / "clips.db");

  // Refused at start, or opened without writing: either way nothing stored.
  {
    Program program(data);
    if (program.Started()) {
      program.Control("copy", {{"text", "from the older program"}});
      program.Quit();
    } else {
      EXPECT_EQ(program.Process().WaitForExit(), 1);
    }
  }
  EXPECT_TRUE(readFile(data / "clips.db") == before) << "the database file was written";
  Database db(data / "clips.db");
  EXPECT_EQ(db.Column("SELECT value FROM settings WHERE key = 'schema_version'"), std::vector<std::string>{"99"});
  EXPECT_EQ(db.Column("SELECT count(*) FROM clips WHERE content = 'from the older program'"),
            std::vector<std::string>{"0"});
}

TEST(StoreFaultTest, AnImportKilledMidwayIsAllOrNothing) {
  kv::testsupport::TempDir dir;
  const fs::path data = dir.path() / "data";
  constexpr int kClips = 20000;
  json clips = json::array();
  for (int i = 0; i < kClips; ++i) {
    clips.push_back({{"content", "imported " + std::to_string(i)}, {"pinned", true}, {"createdAt", 1700000000 + i}});
  }
  const std::string document = json{{"version", 1}, {"exportedAt", 1700000000}, {"clips", clips}}.dump();

  Program program(data);
  ASSERT_TRUE(program.Started());
  const auto walSize = [&] {
    std::error_code ec;
    const auto size = fs::file_size(data / "clips.db-wal", ec);
    return ec ? 0 : size;
  };
  const auto walBefore = walSize();
  std::thread importer([&] { program.Call("ClipService", "ImportHistoryJSON", {document}); });
  // Killed once the import has started writing.
  const auto deadline = std::chrono::steady_clock::now() + kv::testsupport::kDevserverHangGuard;
  while (walSize() <= walBefore + 64 * 1024 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  program.Process().Signal(SIGKILL);
  importer.join();
  program.Process().WaitForExit();

  {
    Program again(data);
    ASSERT_TRUE(again.Started());
    ASSERT_EQ(again.Quit(), 0);
  }
  Database db(data / "clips.db");
  EXPECT_EQ(db.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  const auto count = db.Column("SELECT count(*) FROM clips WHERE content LIKE 'imported %'");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_TRUE(count[0] == "0" || count[0] == std::to_string(kClips)) << count[0] << " of " << kClips;
}

}  // namespace
