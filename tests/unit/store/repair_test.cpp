// A damaged or unusable clips.db at open: what is said, what is kept aside,
// what is saved.
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#include "../../support/damaged_file.h"
#include "../../support/log_capture.h"
#include "base/manual_task_runner.h"
#include "store_fixture.h"

namespace kv::store::testing {
namespace {

namespace fs = std::filesystem;

// Whether a file's mode refuses this process: never for root, and a Windows
// file's read-only flag is not what the case spoils.
// What opening a directory as the database says: the system's reason where
// it gives one, SQLite's own on Windows.
#ifdef _WIN32
constexpr const char* kDirectoryRefusal = "unable to open database file";
#else
constexpr const char* kDirectoryRefusal = "clips.db: Is a directory";
#endif

bool permissionsBind() {
#ifdef _WIN32
  return false;
#else
  return geteuid() != 0;
#endif
}

constexpr int kClips = 1200;

// A history that fills many pages, closed so that everything is in the file.
void WriteHistory(const fs::path& dir, const Clock& clock) {
  auto store = Store::Open(dir, clock);
  ASSERT_TRUE(store.has_value()) << store.error().message;
  ASSERT_TRUE((*store)->SetMaxHistory(kClips * 2));
  ASSERT_TRUE((*store)->SetStringSetting("language", "en-US"));
  for (int i = 0; i < kClips; ++i) {
    ASSERT_TRUE((*store)->AddClip(fmt::format("clip {:04} {}", i, std::string(150, 'a' + i % 26)), "watch", false));
  }
  ASSERT_TRUE((*store)->Close());
}

// Fills the table page that holds the middle clip with garbage.
void overwriteMiddlePage(const fs::path& file) {
  ASSERT_TRUE(testsupport::OverwritePageHolding(file, fmt::format("clip {:04} ", kClips / 2)));
}

enum class Outcome { Repaired, Fresh, Refused };

struct OpenCase {
  std::string name;
  std::function<void(const fs::path& file)> spoil;
  Outcome outcome;
  std::string errorHas = {};  // Refused
  bool needsPermissions = false;
};

std::vector<fs::path> keptAside(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("clips.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

TEST(RepairTest, ADamagedFileIsKeptAsideAndItsReadableRowsCarriedOver) {
  const OpenCase cases[] = {
      {.name = "a page in the middle overwritten", .spoil = overwriteMiddlePage, .outcome = Outcome::Repaired},
      {.name = "cut to 60%",
       .spoil = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) * 6 / 10); },
       .outcome = Outcome::Repaired},
      {.name = "cut to a part of its header",
       .spoil = [](const fs::path& file) { fs::resize_file(file, 40); },
       .outcome = Outcome::Repaired},
      {.name = "zero length",
       .spoil = [](const fs::path& file) { fs::resize_file(file, 0); },
       .outcome = Outcome::Fresh},
      {.name = "a directory",
       .spoil =
           [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
           },
       .outcome = Outcome::Refused,
       .errorHas = kDirectoryRefusal},
      {.name = "read-only",
       .spoil = [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read); },
       .outcome = Outcome::Refused,
       .errorHas = "clips.db: Permission denied",
       .needsPermissions = true},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsPermissions && !permissionsBind()) {
      std::cout << "skipped \"" << c.name << "\": file modes do not bind this process\n";
      continue;
    }
    TempDir dir;
    ManualClock clock;
    WriteHistory(dir.path(), clock);
    const fs::path file = dir.path() / "clips.db";
    const std::string damagedBytes = [&] {
      c.spoil(file);
      if (!fs::is_regular_file(file)) return std::string();
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    auto opened = Store::Open(dir.path(), clock);
    switch (c.outcome) {
      case Outcome::Repaired: {
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        const auto& repair = (*opened)->Repaired();
        ASSERT_TRUE(repair.has_value()) << "the damage went unnoticed";
        EXPECT_EQ(repair->keptAside, dir.path() / "clips.db.damaged-20231114-221320");
        EXPECT_EQ(keptAside(dir.path()), std::vector{repair->keptAside});
        std::ifstream in(repair->keptAside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damagedBytes) << "the damaged file was changed";
        EXPECT_GE(repair->savedClips, 0);
        EXPECT_LE(repair->savedClips, kClips);
        auto count = (*opened)->CountHistory("");
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(*count, repair->savedClips);
        // The new file is sound and takes writes.
        EXPECT_TRUE((*opened)->AddClip("after the repair", "watch", false));
        auto added = (*opened)->ListHistory(0, 1, "after");
        ASSERT_TRUE(added.has_value());
        ASSERT_EQ(added->size(), 1u);
        EXPECT_EQ(added->front().Content, "after the repair");
        break;
      }
      case Outcome::Fresh:
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        EXPECT_FALSE((*opened)->Repaired().has_value());
        EXPECT_TRUE(keptAside(dir.path()).empty());
        EXPECT_EQ((*opened)->CountHistory(""), 0);
        break;
      case Outcome::Refused:
        ASSERT_FALSE(opened.has_value());
        EXPECT_THAT(opened.error().message, ::testing::HasSubstr(c.errorHas));
        EXPECT_TRUE(keptAside(dir.path()).empty()) << "a file that is not damaged was moved";
        break;
    }
  }
}

// Half the rows sit behind the damaged page in id order: the copy goes on
// past it.
TEST(RepairTest, RowsBehindADamagedPageAreSavedWithTheUsersSettings) {
  TempDir dir;
  ManualClock clock;
  WriteHistory(dir.path(), clock);
  overwriteMiddlePage(dir.path() / "clips.db");

  auto opened = Store::Open(dir.path(), clock);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_TRUE((*opened)->Repaired().has_value());
  // One page holds a few dozen rows; losing more than a tenth means the
  // copy stopped at the damage.
  EXPECT_GT((*opened)->Repaired()->savedClips, kClips * 9 / 10);
  auto newest = (*opened)->ListHistory(0, 1, "");
  ASSERT_TRUE(newest.has_value());
  ASSERT_FALSE(newest->empty());
  EXPECT_THAT(newest->front().Content, ::testing::StartsWith(fmt::format("clip {:04}", kClips - 1)));
  EXPECT_EQ((*opened)->UserLanguage(), "en-US");
  EXPECT_EQ(newest->front().ContentHash, HashContent(newest->front().Content));
}

// Changes the stored hash of the clip with this text, in its table row only:
// the row no longer matches its entry in the hash index.
void breakHashOf(const fs::path& file, const std::string& content) {
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = bytes.find(content + HashContent(content));
  ASSERT_NE(at, std::string::npos);
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at + content.size()));
  out.put(bytes[at + content.size()] == '0' ? '1' : '0');
}

// The open checks the file's structure only; what ties an index to its
// table shows in the full check that the idle task runs now and then.
TEST(RepairTest, DamageTheIdleCheckFindsIsRepairedAtTheNextOpen) {
  TempDir dir;
  testsupport::LogCapture log;
  ManualTaskRunner runner;
  const std::string broken = "note 25 " + std::string(100, 'n');
  {
    auto store = Store::Open(dir.path(), runner.clock());
    ASSERT_TRUE(store.has_value());
    for (int i = 0; i < 50; ++i) ASSERT_TRUE((*store)->AddClip(fmt::format("note {:02} {}", i, std::string(100, 'n')), "watch", false));
  }
  breakHashOf(dir.path() / "clips.db", broken);
  {
    auto store = Store::Open(dir.path(), runner);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    EXPECT_FALSE((*store)->Repaired().has_value());
    ASSERT_TRUE((*store)->AddClip("before the check is due", "watch", false));
    runner.Advance(IdleMaintenance::kIdle * 2);
    EXPECT_TRUE(log.StartingWith("store: the integrity check found damage").empty());

    runner.Advance(IdleMaintenance::kIntegrityEvery);
    ASSERT_TRUE((*store)->AddClip("after", "watch", false));
    runner.Advance(IdleMaintenance::kIdle * 4);
    EXPECT_EQ(log.StartingWith("store: the integrity check found damage (row 26 missing from index idx_clips_hash)").size(), 1u);
  }
  auto reopened = Store::Open(dir.path(), runner.clock());
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  ASSERT_TRUE((*reopened)->Repaired().has_value());
  EXPECT_EQ((*reopened)->Repaired()->savedClips, 52);
  // Repaired once: the next open finds a sound file.
  reopened->reset();
  auto again = Store::Open(dir.path(), runner.clock());
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE((*again)->Repaired().has_value());
}

}  // namespace
}  // namespace kv::store::testing
