// Rows that wait for the full-text index after an import: found by search
// meanwhile, left alone by the triggers, indexed by the idle task.
#include <nlohmann/json.hpp>

#include <functional>

#include "base/manual_task_runner.h"
#include "store_fixture.h"

namespace kv::store::testing {
namespace {

constexpr int64_t kStart = 1'700'000'000;

std::vector<std::string> Filters() {
  std::vector<std::string> filters(std::begin(kScriptFilters), std::end(kScriptFilters));
  for (const char* more : {"zebra", "ZEB", "doc 1", "mine", "q z", "1"}) filters.emplace_back(more);
  return filters;
}

class BacklogTest : public StoreTest {
 protected:
  void SetUp() override { OpenWithRunner(dir.path()); }
  void TearDown() override { CloseStore(); }

  void OpenWithRunner(const std::filesystem::path& path) {
    runner = std::make_unique<ManualTaskRunner>(kStart);
    auto opened = Store::Open(path, *runner);
    ASSERT_TRUE(opened) << opened.error().message;
    store = std::move(*opened);
  }
  void CloseStore() {
    if (store) {
      EXPECT_TRUE(store->Close());
    }
    store.reset();
    if (runner) runner->Shutdown();
    runner.reset();
  }

  void Capture(const std::string& text) {
    ASSERT_TRUE(store->AddClip(text, kSourceWatch, false)) << text;
    runner->clock().SetUnix(runner->clock().NowUnix() + 1);
  }
  // Each text with its own time, so the imported rows fall between captures.
  void Import(const std::vector<std::pair<std::string, int64_t>>& clips) {
    nlohmann::json doc;
    for (const auto& [text, at] : clips) doc["clips"].push_back({{"content", text}, {"createdAt", at}});
    ASSERT_TRUE(store->ImportHistoryJSON(doc.dump()));
  }
  int64_t Backlog() {
    auto pending = store->SearchBacklog();
    EXPECT_TRUE(pending);
    return pending ? *pending : -1;
  }
  void Drain() { runner->Advance(IdleMaintenance::kIdle * 3); }

  // Every filter answers what a substring search over the history does: the
  // page, a later page, the count and a capped count.
  void ExpectSubstringResults(const std::vector<std::string>& filters) {
    const auto all = History("", 100'000);
    for (const auto& filter : filters) {
      const auto want = SubstringMatches(all, filter);
      EXPECT_EQ(History(filter), want) << filter;
      auto page = store->ListHistory(1, 2, filter);
      ASSERT_TRUE(page) << filter;
      const auto from = std::min<size_t>(1, want.size());
      EXPECT_EQ(Contents(*page), std::vector<std::string>(want.begin() + from, want.begin() + std::min<size_t>(3, want.size())))
          << filter;
      EXPECT_EQ(*store->CountHistory(filter), static_cast<int64_t>(want.size())) << filter;
      EXPECT_EQ(*store->CountHistory(filter, 2), std::min<int64_t>(2, want.size())) << filter;
    }
  }

  // Half the texts captured, half imported between them in time.
  void FillHistory() {
    std::vector<std::pair<std::string, int64_t>> imported;
    int i = 0;
    for (const char* text : kScriptTexts) {
      if (i % 2 == 0) {
        Capture(std::string(text) + " mine " + std::to_string(i));
      } else {
        imported.emplace_back(std::string(text) + " doc " + std::to_string(i), kStart + i);
      }
      imported.emplace_back("zebra doc " + std::to_string(i), kStart + i);
      ++i;
    }
    Import(imported);
    Capture("zebra mine after the import");
  }

  // While the clips wait, then once the idle task has indexed them.
  void ExpectSubstringResultsUntilIndexed(const std::filesystem::path& path) {
    ExpectSubstringResults(Filters());
    Drain();
    EXPECT_EQ(Backlog(), 0);
    ExpectSubstringResults(Filters());
    EXPECT_TRUE(IndexMatchesTable(path));
  }

  std::unique_ptr<ManualTaskRunner> runner;
};

TEST_F(BacklogTest, SearchesDuringTheBacklogAnswerAsSubstringSearches) {
  FillHistory();
  ASSERT_EQ(Backlog(), std::ssize(kScriptTexts) * 3 / 2);
  ExpectSubstringResultsUntilIndexed(dir.path());
}

// A row that waits is not in the index: a trigger that took it out again
// would corrupt the index, and one that put it in would index it twice.
TEST_F(BacklogTest, ChangesToWaitingRowsLeaveTheIndexConsistent) {
  struct Case {
    const char* name;
    std::function<void(const Clip& waiting)> change;
  } cases[] = {
      {"delete", [this](const Clip& c) { ASSERT_TRUE(store->Delete(c.ID)); }},
      {"move to the top", [this](const Clip& c) { ASSERT_TRUE(store->BumpToLatest(c.ID)); }},
      {"copy again", [this](const Clip& c) { Capture("  " + c.Content + "\n"); }},
      {"pin", [this](const Clip& c) { ASSERT_TRUE(store->Pin(c.ID, true)); }},
      {"history limit", [this](const Clip&) { ASSERT_TRUE(store->SetMaxHistory(10)); }},
      {"clear", [this](const Clip&) { ASSERT_TRUE(store->ClearHistory()); }},
      // The second import's range reaches over the clip captured between.
      {"import again", [this](const Clip& c) { Import({{c.Content, kStart + 99}, {"zebra doc 1 later", kStart + 50}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseStore();
    TempDir caseDir;
    OpenWithRunner(caseDir.path());
    FillHistory();
    const auto waiting = store->ListHistory(0, 1, "doc 3");
    ASSERT_TRUE(waiting && waiting->size() == 1);
    ASSERT_GT(Backlog(), 0);
    c.change(waiting->front());
    ExpectSubstringResultsUntilIndexed(caseDir.path());
  }
}

TEST_F(BacklogTest, ReopeningWithAWaitingBacklogResumesIt) {
  FillHistory();
  const int64_t waiting = Backlog();
  ASSERT_GT(waiting, 0);
  CloseStore();
  OpenWithRunner(dir.path());
  EXPECT_EQ(Backlog(), waiting);
  Capture("zebra mine after reopening");
  ExpectSubstringResultsUntilIndexed(dir.path());
}

// Without the idle task nothing would work through the backlog: the import
// indexes its rows before it returns.
TEST_F(BacklogTest, StoreWithoutIdleTaskIndexesTheImportAtOnce) {
  CloseStore();
  store = Open();
  ASSERT_TRUE(store->SetMaxHistory(5000));
  std::vector<std::pair<std::string, int64_t>> clips;
  for (int i = 0; i < 2500; ++i) clips.emplace_back("zebra " + std::to_string(i), kStart - i);  // beyond one step
  Import(clips);
  EXPECT_EQ(Backlog(), 0);
  EXPECT_EQ(*store->CountHistory("zebra"), 2500);
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
}

}  // namespace
}  // namespace kv::store::testing
