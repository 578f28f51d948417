#pragma once
// A real database file in a fresh temporary directory, on a manual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "../../support/temp_dir.h"
#include "base/clock.h"
#include "base/fold.h"
#include "store/db.h"
#include "store/search_folding.h"
#include "store/store.h"

namespace kv::store::testing {

using testsupport::TempDir;

// The full-text index agrees with the table, row for row.
inline bool IndexMatchesTable(const std::filesystem::path& dir) {
  auto db = Db::Open(dir / "clips.db");
  return db && AddSearchFolding(**db) &&
         (*db)->Exec("INSERT INTO clips_fts(clips_fts, rank) VALUES ('integrity-check', 1)").has_value();
}

// Runs SQL on a connection of the test's own, as a second instance of the
// program would: with the folding that the index's triggers need.
inline ::testing::AssertionResult RunOnOtherConnection(const std::filesystem::path& dir, std::string_view sql) {
  auto db = Db::Open(dir / "clips.db");
  if (!db) return ::testing::AssertionFailure() << db.error().message;
  if (auto ok = AddSearchFolding(**db); !ok) return ::testing::AssertionFailure() << ok.error().message;
  if (auto ok = (*db)->Exec(sql); !ok) return ::testing::AssertionFailure() << ok.error().message;
  return ::testing::AssertionSuccess();
}

// The full-text index's segments, read through a connection of the test's own.
inline int64_t IndexSegments(const std::filesystem::path& dir) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / "clips.db").string().c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(DISTINCT segid) FROM clips_fts_idx", -1, &stmt, nullptr);
  const int64_t segments = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return segments;
}

// Texts in several scripts, and filters whose words fall inside CJK runs,
// are glued to them, or are symbols only.
inline const char* const kScriptTexts[] = {
    "我们使用Python开发工具", "开发", "日本語のテキストです", "한국어 텍스트", "progress 100% done",
    "a - b", "launch 🚀 now", "C++ and c#", "plain words", "PYTHON upper", "Q",
    "Crème brûlée", "Übersicht", "Straße", "İstanbul", "ＡＢＣ１２３", "cre\u0300me"};
inline const char* const kScriptFilters[] = {"开发", "Python", "使用Python开发", "开", "テキスト", "텍스트", "%",
                                             "-", "🚀", "c#", "C++", "python", "100% done", "字", "ds", "工具",
                                             "具", "q", "a b", "ON", "creme", "CRÈME", "ubersicht",
                                             "strasse", "straße", "ss", "istanbul", "i", "abc123", "Ａ", "ü", "è"};

// The texts that hold every white-space separated word of the filter, both
// folded (base/fold.h); in the order given.
inline std::vector<std::string> SubstringMatches(const std::vector<std::string>& texts, std::string_view filter) {
  std::vector<std::string> words;
  for (size_t i = 0; i < filter.size();) {
    while (i < filter.size() && std::isspace(static_cast<unsigned char>(filter[i]))) ++i;
    const size_t begin = i;
    while (i < filter.size() && !std::isspace(static_cast<unsigned char>(filter[i]))) ++i;
    if (i > begin) words.push_back(fold::Text(filter.substr(begin, i - begin)));
  }
  std::vector<std::string> found;
  for (const auto& text : texts) {
    bool all = true;
    for (const auto& word : words) all = all && fold::Text(text).find(word) != std::string::npos;
    if (all) found.push_back(text);
  }
  return found;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store = Open(); }

  std::unique_ptr<Store> Open() {
    auto opened = Store::Open(dir.path(), clock);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
    return opened ? std::move(*opened) : nullptr;
  }

  void Reopen() {
    store.reset();
    store = Open();
  }

  // Adds a clip and moves the clock one second on, so creation times differ.
  Clip Add(const std::string& text, bool sensitive = false) {
    auto added = store->AddClip(text, kSourceWatch, sensitive);
    EXPECT_TRUE(added.has_value() && added->has_value()) << text;
    clock.SetUnix(clock.NowUnix() + 1);
    return added && *added ? **added : Clip{};
  }

  std::vector<std::string> Contents(const std::vector<Clip>& clips) {
    std::vector<std::string> out;
    for (const auto& c : clips) out.push_back(c.Content);
    return out;
  }

  std::vector<std::string> History(std::string_view filter = "", int64_t limit = 1000) {
    auto page = store->ListHistory(0, limit, filter);
    EXPECT_TRUE(page.has_value());
    return page ? Contents(*page) : std::vector<std::string>{};
  }

  TempDir dir;
  ManualClock clock{1'700'000'000};
  std::unique_ptr<Store> store;
};

}  // namespace kv::store::testing
