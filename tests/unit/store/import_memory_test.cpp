// The import holds one clip at a time: its memory does not grow with the
// document. Each import runs in a child process, whose peak memory is the
// import's alone.
#include <gtest/gtest.h>

#include "../../support/large_import.h"
#include "../../support/temp_dir.h"
#include "base/manual_task_runner.h"
#include "store/store.h"

namespace kv::store::testing {
namespace {

namespace fs = std::filesystem;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteImportDocument;

// What an import may add to the program's memory, whatever the document.
constexpr int64_t kImportMemoryBoundKiB = 100 * 1024;

std::optional<testsupport::ChildRun> importInChild(const fs::path& document, const fs::path& dataDir, int64_t clips) {
  return RunInChild([&] {
    // As the program opens it: the imported clips wait for the idle task's
    // indexing, which is not the import's (time stands still here).
    ManualTaskRunner runner;
    auto store = Store::Open(dataDir, runner);
    if (!store || !(*store)->SetMaxHistory(kMaxMaxHistory)) return 2;
    auto result = (*store)->ImportHistoryFile(document);
    if (!result) {
      fmt::print(stderr, "import failed: {}\n", result.error().message);
      return 3;
    }
    return result->imported == clips && result->dropped == 0 ? 0 : 4;
  });
}

TEST(ImportMemoryTest, A200MiBDocumentImportsWithinTheMemoryBound) {
  TempDir dir;
  const auto small = WriteImportDocument(dir.path() / "small.json", 1);
  const auto large = WriteImportDocument(dir.path() / "large.json", int64_t{200} << 20);
  ASSERT_GE(large.bytes, int64_t{200} << 20);

  const auto idle = importInChild(dir.path() / "small.json", dir.path() / "idle", small.clips);
  const auto full = importInChild(dir.path() / "large.json", dir.path() / "full", large.clips);
  ASSERT_TRUE(idle && full);
  ASSERT_EQ(idle->status, 0);
  ASSERT_EQ(full->status, 0) << "the large import failed or lost clips";
  EXPECT_LE(full->peakKiB - idle->peakKiB, kImportMemoryBoundKiB)
      << "peak " << full->peakKiB << " KiB against " << idle->peakKiB << " KiB for one clip";

  auto store = Store::Open(dir.path() / "full");
  ASSERT_TRUE(store.has_value());
  auto newest = (*store)->ListHistory(0, 1, "");
  ASSERT_TRUE(newest.has_value());
  ASSERT_EQ(newest->size(), 1u);
  EXPECT_TRUE(newest->front().Content.starts_with("clip 0 ")) << "the document's first clip is its newest";
  EXPECT_TRUE(newest->front().Pinned);
}

}  // namespace
}  // namespace kv::store::testing
