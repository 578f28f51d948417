// Store figures at 10k, 100k and (on request) 1M realistic clips: search,
// capture, import, settings save, over-long search texts, and a check that
// search answers what a plain substring search answers.
//
// Databases are generated once per size into a cache folder
// ($KELVARINE_BENCH_CACHE, else ~/.cache/kelvarine-bench) and reused by
// later runs; benchmarks that write work on a copy.
//   store_bench [--sizes=10000,100000,1000000] [benchmark flags]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fold.h"
#include "base/manual_task_runner.h"
#include "base/thread_task_runner.h"
#include "store/query.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using kv::store::Store;

constexpr int kGeneratorVersion = 2;
constexpr int64_t kBaseTime = 1'600'000'000;

// ---------------------------------------------------------------------------
// Realistic clipboard texts: lengths log-uniform from 10 B to 4 KiB; prose of
// Zipf-distributed words, code, links, 8 % Chinese sentences (some with
// Latin words glued in), 5 % European prose with accents (a few words in
// full-width letters) and 10 % random-letter texts (tokens, hashes, base64,
// identifiers), whose trigrams are all common.
class ClipMaker {
 public:
  explicit ClipMaker(uint32_t seed) : rng_(seed) {
    static const char* const kSyllables[] = {"ka", "ro", "mi", "te", "lu", "san", "dor", "vel", "qui", "ne",
                                             "pa", "zu", "lin", "gor", "ex", "tra", "on", "el", "bi", "shu",
                                             "an", "ar", "al", "mo", "ti", "es", "ur", "fa", "ce", "dy"};
    for (int i = 0; i < 20'000; ++i) {
      std::string word;
      for (int v = i, parts = 0; parts < 1 + i % 3 || v > 0; ++parts, v /= 30) word += kSyllables[(v + parts * 7) % 30];
      words_.push_back(std::move(word));
    }
    double total = 0;
    for (size_t rank = 0; rank < words_.size(); ++rank) {
      total += 1.0 / static_cast<double>(rank + 1);
      zipf_.push_back(total);
    }
    for (double& c : zipf_) c /= total;
  }

  const std::string& Word(size_t rank) const { return words_[rank]; }

  std::string Clip() {
    const double roll = Uniform();
    const size_t length = static_cast<size_t>(std::exp(Uniform() * (std::log(4096.0) - std::log(10.0)) + std::log(10.0)));
    std::string text;
    while (text.size() < length) {
      if (roll < 0.08) {
        text += Chinese();
      } else if (roll < 0.13) {
        text += Accented();
      } else if (roll < 0.23) {
        text += RandomLetters() + ' ';
      } else if (roll < 0.36) {
        text += Code();
      } else if (roll < 0.44) {
        text += Link() + ' ';
      } else {
        text += Prose();
      }
    }
    return cutAt(text, length);
  }

 private:
  double Uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  const std::string& ZipfWord() {
    return words_[static_cast<size_t>(std::lower_bound(zipf_.begin(), zipf_.end(), Uniform()) - zipf_.begin())];
  }

  std::string Prose() {
    std::string sentence;
    const size_t n = 4 + Below(14);
    for (size_t i = 0; i < n; ++i) {
      std::string word = ZipfWord();
      if (i == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      sentence += word;
      sentence += i + 1 == n ? ". " : (Below(12) == 0 ? ", " : " ");
    }
    return sentence;
  }

  std::string Code() {
    const std::string a = ZipfWord(), b = ZipfWord(), c = ZipfWord();
    switch (Below(4)) {
      case 0: return "for (int i = 0; i < " + a + ".size(); ++i) { " + b + " += " + a + "[i]; }\n";
      case 1: return "def " + a + "_" + b + "(" + c + "):\n    return " + c + " * 2 % 7\n";
      case 2: return "const " + a + " = await fetch(`/api/" + b + "`);\n";
      default: return "if (" + a + " != nullptr && " + b + "->" + c + "()) return -1;\n";
    }
  }

  std::string Link() {
    return "https://" + ZipfWord() + ".example.org/" + ZipfWord() + "/" + ZipfWord() + "?id=" + std::to_string(Below(100000));
  }

  std::string Chinese() {
    static const char* const kWords[] = {"我们", "使用", "开发", "工具", "数据", "系统", "问题", "时间", "文件", "用户",
                                         "设置", "历史", "搜索", "复制", "粘贴", "今天", "明天", "会议", "项目", "测试",
                                         "服务", "网络", "版本", "更新", "下载", "代码", "函数", "结果", "需要", "可以"};
    static const char* const kLatin[] = {"Python", "API", "JSON", "Linux", "GitHub"};
    std::string sentence;
    const size_t n = 3 + Below(10);
    for (size_t i = 0; i < n; ++i) sentence += Below(10) == 0 ? kLatin[Below(5)] : kWords[Below(30)];
    return sentence + "。";
  }

  std::string Accented() {
    static const char* const kWords[] = {"crème", "brûlée", "Übersicht", "café", "naïve", "Straße", "façade",
                                         "résumé", "Ångström", "señor", "größe", "élève", "ÉTÉ", "déjà", "Ｗｉｆｉ"};
    std::string sentence;
    const size_t n = 3 + Below(10);
    for (size_t i = 0; i < n; ++i) {
      sentence += Below(3) == 0 ? std::string(kWords[Below(std::size(kWords))]) : ZipfWord();
      sentence += i + 1 == n ? ". " : " ";
    }
    return sentence;
  }

  std::string RandomLetters() {
    static constexpr std::string_view kHex = "0123456789abcdef";
    static constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    switch (Below(3)) {
      case 0:  // a hash
        for (int i = 0; i < 40; ++i) text += kHex[Below(kHex.size())];
        return text;
      case 1:  // a token
        for (size_t i = 0, n = 24 + Below(40); i < n; ++i) text += kBase64[Below(kBase64.size())];
        return text;
      default:  // an identifier
        for (size_t i = 0, n = 3 + Below(3); i < n; ++i) text += (i ? "_" : "") + ZipfWord();
        return text;
    }
  }

  // Cuts at a character boundary at or before `length`.
  static std::string cutAt(std::string text, size_t length) {
    if (text.size() <= length) return text;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    text.resize(length);
    return text;
  }

  std::mt19937 rng_;
  std::vector<std::string> words_;
  std::vector<double> zipf_;
};

// ---------------------------------------------------------------------------
// Cached databases, one per size.

std::vector<int64_t>& Sizes() {
  static std::vector<int64_t> sizes{10'000, 100'000};
  return sizes;
}

fs::path CacheDir() {
  if (const char* dir = std::getenv("KELVARINE_BENCH_CACHE")) return dir;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME")) return fs::path(xdg) / "kelvarine-bench";
  if (const char* home = std::getenv("HOME")) return fs::path(home) / ".cache" / "kelvarine-bench";
  return fs::temp_directory_path() / "kelvarine-bench";
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "store_bench: %s\n", what.c_str());
  std::exit(1);
}

// The applications clips come from, the first the most often (1/rank); the
// last copies one clip in a few hundred.
constexpr const char* kApps[] = {"browser", "Code", "terminal", "mail", "chat", "office",
                                 "notes", "design", "player", "maps", "wiki", "ledger"};

// Clips get one second each, oldest first, as a year of copying would.
void Generate(const fs::path& dir, int64_t rows) {
  fs::remove_all(dir);
  {
    auto created = Store::Open(dir);
    if (!created) Die(created.error().message);
    if (auto ok = (*created)->SetMaxHistory(rows); !ok) Die(ok.error().message);
  }
  sqlite3* db = nullptr;
  if (sqlite3_open((dir / "clips.db").c_str(), &db) != SQLITE_OK) Die("open generated database");
  // The rows go in without the full-text trigger; the next open indexes
  // them all at once, as it does for a database of an older build.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; DROP TRIGGER clips_ai; DELETE FROM settings WHERE key = 'fts_built'; BEGIN",
               nullptr, nullptr, nullptr);
  for (const char* app : kApps) {
    sqlite3_exec(db, ("INSERT INTO apps (name) VALUES ('" + std::string(app) + "')").c_str(), nullptr, nullptr, nullptr);
  }
  std::vector<double> appShare;
  for (size_t a = 0; a < std::size(kApps); ++a) appShare.push_back((appShare.empty() ? 0 : appShare.back()) + 1.0 / (a + 1));
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO clips (content, content_hash, created_at, app_id, pinned, is_sensitive) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  ClipMaker maker(42);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> uniform(0, appShare.back());
  for (int64_t i = 0; i < rows; ++i) {
    const std::string text = maker.Clip() + " #" + std::to_string(i);
    const std::string hash = kv::store::HashContent(text);
    const auto app = std::lower_bound(appShare.begin(), appShare.end(), uniform(rng)) - appShare.begin();
    sqlite3_bind_text(insert, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, kBaseTime + i);
    sqlite3_bind_int64(insert, 4, app + 1);
    sqlite3_bind_int64(insert, 5, i % 997 == 0);   // a pinned clip in a thousand
    sqlite3_bind_int64(insert, 6, i % 211 == 0);   // a secret in two hundred
    if (sqlite3_step(insert) != SQLITE_DONE) Die(sqlite3_errmsg(db));
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Die(sqlite3_errmsg(db));
  }
  sqlite3_close(db);
  const auto start = std::chrono::steady_clock::now();
  if (auto indexed = Store::Open(dir); !indexed) Die(indexed.error().message);
  std::fprintf(stderr, "store_bench: indexed %lld clips on open in %.1f s\n", static_cast<long long>(rows),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

fs::path CachedDatabase(int64_t rows) {
  const fs::path dir = CacheDir() / ("clips-v" + std::to_string(kGeneratorVersion) + "-" + std::to_string(rows));
  if (!fs::exists(dir / "complete")) {
    std::fprintf(stderr, "store_bench: generating %lld clips into %s\n", static_cast<long long>(rows), dir.c_str());
    Generate(dir, rows);
    std::ofstream(dir / "complete") << "ok\n";
  }
  return dir;
}

// A read-only use of the cached database (the store still migrates it on
// its first open, once).
Store& CachedStore(int64_t rows) {
  static std::map<int64_t, std::unique_ptr<Store>> stores;
  auto& slot = stores[rows];
  if (!slot) {
    auto opened = Store::Open(CachedDatabase(rows));
    if (!opened) Die(opened.error().message);
    slot = std::move(*opened);
  }
  return *slot;
}

// A private copy for benchmarks that write.
fs::path WorkingCopy(int64_t rows) {
  const fs::path source = CachedDatabase(rows);
  (void)CachedStore(rows);  // migrated before it is copied
  const fs::path dir = fs::temp_directory_path() / ("kelvarine-bench-work-" + std::to_string(rows));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* name : {"clips.db", "clips.db-wal"}) {
    if (fs::exists(source / name)) fs::copy_file(source / name, dir / name);
  }
  return dir;
}

// ---------------------------------------------------------------------------
// Percentiles of per-iteration times.

class Samples {
 public:
  void Add(std::chrono::steady_clock::duration d) {
    ms_.push_back(std::chrono::duration<double, std::milli>(d).count());
  }
  void Report(benchmark::State& state, const std::string& prefix = "") {
    if (ms_.empty()) return;
    std::sort(ms_.begin(), ms_.end());
    state.counters[prefix + "p50_ms"] = ms_[ms_.size() / 2];
    state.counters[prefix + "p99_ms"] = ms_[std::min(ms_.size() - 1, ms_.size() * 99 / 100)];
  }

 private:
  std::vector<double> ms_;
};

template <typename F>
auto Timed(Samples& samples, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  auto result = f();
  samples.Add(std::chrono::steady_clock::now() - start);
  return result;
}

std::chrono::nanoseconds ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// ---------------------------------------------------------------------------
// Table row: search first page + count, the count capped as the clip
// service asks for it, and what the service adds: how far a pattern looked,
// or spellings when nothing was found. Wall and CPU time of the thread.
constexpr int64_t kCountAhead = 1000;

void BM_SearchPage(benchmark::State& state, int64_t rows, std::string filter, int64_t offset) {
  Store& store = CachedStore(rows);
  Samples wall, cpu;
  int64_t matches = 0;
  size_t suggestions = 0;
  const bool pattern = kv::store::ParseQuery(filter, 0).pattern.has_value();
  for (auto _ : state) {
    const auto cpuStart = ThreadCpu();
    const bool ok = Timed(wall, [&] {
      auto page = store.ListHistory(offset, 50, filter);
      auto count = store.CountHistory(filter, offset + 50 + kCountAhead);
      benchmark::DoNotOptimize(page);
      if (!page || !count) return false;
      matches = *count;
      if (pattern) return store.SearchPatternReach(filter).has_value();
      if (matches == 0 && !filter.empty()) {
        auto suggested = store.SuggestWords(filter);
        suggestions = suggested ? suggested->size() : 0;
        return suggested.has_value();
      }
      return true;
    });
    cpu.Add(ThreadCpu() - cpuStart);
    if (!ok) state.SkipWithError("query failed");
  }
  wall.Report(state);
  cpu.Report(state, "cpu_");
  state.counters["matches"] = static_cast<double>(matches);
  if (suggestions > 0) state.counters["suggestions"] = static_cast<double>(suggestions);
}

// Table row: copy → stored (the capture path: newest-content check, insert,
// trim of one row), and AddClip's own CPU time.
void BM_CopyToStored(benchmark::State& state, int64_t rows) {
  const fs::path dir = WorkingCopy(rows);
  kv::ThreadTaskRunner runner;
  auto opened = Store::Open(dir, runner);
  if (!opened) Die(opened.error().message);
  Store& store = **opened;
  ClipMaker maker(7);
  Samples wall, cpu;
  int64_t n = 0;
  for (auto _ : state) {
    const std::string text = maker.Clip() + " new " + std::to_string(n++);
    const auto start = std::chrono::steady_clock::now();
    const auto cpuStart = ThreadCpu();
    const bool latest = store.IsLatestContent(text);
    auto added = latest ? decltype(store.AddClip(text, "watch", false)){} : store.AddClip(text, "watch", false);
    cpu.Add(ThreadCpu() - cpuStart);
    wall.Add(std::chrono::steady_clock::now() - start);
    if (!added) state.SkipWithError(added.error().message.c_str());
  }
  wall.Report(state);
  cpu.Report(state, "cpu_");
  (void)store.Close();
  runner.Shutdown();
  fs::remove_all(dir);
}

// Table rows: import of up to 100k clips into an empty history, then the
// first page after it.
std::string ImportDocument(int64_t clips) {
  ClipMaker maker(3);
  nlohmann::ordered_json doc;
  doc["version"] = 1;
  doc["exportedAt"] = kBaseTime + clips;
  auto& list = doc["clips"];
  for (int64_t i = clips - 1; i >= 0; --i) {  // newest first, as exported
    list.push_back({{"content", maker.Clip() + " " + std::to_string(i)}, {"pinned", i % 1000 == 0},
                    {"createdAt", kBaseTime + i}});
  }
  return doc.dump(2);
}

std::chrono::nanoseconds ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The store is opened as the program opens it, with the idle task; its time
// stands still until the import is measured, so the imported clips wait for
// the index. Then: searches while they wait, the idle task's indexing of
// them (its CPU time), and the first page.
void BM_Import(benchmark::State& state, int64_t clips) {
  const std::string document = ImportDocument(clips);
  const std::string common = ClipMaker(3).Word(0);
  Samples firstPage, backlogSearch;
  double drainCpu = 0, drainWall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fs::temp_directory_path() / "kelvarine-bench-import";
    fs::remove_all(dir);
    kv::ManualTaskRunner runner(std::time(nullptr));
    auto store = Store::Open(dir, runner);
    if (!store || !(*store)->SetMaxHistory(1'000'000)) Die("import store");
    state.ResumeTiming();
    auto result = (*store)->ImportHistoryJSON(document);
    state.PauseTiming();
    if (!result) state.SkipWithError(result.error().message.c_str());
    for (const std::string& filter : {common, std::string("开发")}) {
      for (int i = 0; i < 5; ++i) {
        (void)Timed(backlogSearch, [&] {
          return (*store)->ListHistory(0, 50, filter).has_value() && (*store)->CountHistory(filter, 50 + kCountAhead);
        });
      }
    }
    const auto cpuStart = ProcessCpu();
    const auto wallStart = std::chrono::steady_clock::now();
    runner.Advance(kv::store::IdleMaintenance::kIdle * 3);
    drainCpu += std::chrono::duration<double>(ProcessCpu() - cpuStart).count();
    drainWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (auto left = (*store)->SearchBacklog(); !left || *left != 0) state.SkipWithError("backlog not indexed");
    for (int i = 0; i < 20; ++i) {
      (void)Timed(firstPage, [&] { return (*store)->ListHistory(0, 50, "").has_value() && (*store)->CountHistory(""); });
    }
    (void)(*store)->Close();
    runner.Shutdown();
    store->reset();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  firstPage.Report(state, "first_page_");
  backlogSearch.Report(state, "backlog_search_");
  state.counters["index_cpu_s"] = drainCpu / static_cast<double>(state.iterations());
  state.counters["index_wall_s"] = drainWall / static_cast<double>(state.iterations());
  state.counters["clips"] = static_cast<double>(clips);
  state.counters["MiB"] = static_cast<double>(document.size()) / (1 << 20);
}

// Table row: an index folded by another Unicode version (or an older
// build's unfolded one) is built again by the idle task after the program
// starts. A user copies every 5 s meanwhile and searches right after: the
// captures' and searches' times, the backlog's wall time and the process's
// CPU time until the index is whole.
void BM_Reindex(benchmark::State& state, int64_t rows) {
  const std::string common = ClipMaker(42).Word(0);
  Samples capture, search;
  double cpuSeconds = 0, wallSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = WorkingCopy(rows);
    sqlite3* raw = nullptr;
    sqlite3_open((dir / "clips.db").c_str(), &raw);
    sqlite3_exec(raw, "UPDATE settings SET value = 'older' WHERE key = 'search_folding'", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    kv::ThreadTaskRunner runner;
    const auto cpuStart = ProcessCpu();
    const auto wallStart = std::chrono::steady_clock::now();
    auto opened = Store::Open(dir, runner);
    if (!opened) Die(opened.error().message);
    Store& store = **opened;
    ClipMaker maker(9);
    for (int64_t n = 0;; ++n) {
      auto left = store.SearchBacklog();
      if (!left) Die(left.error().message);
      if (*left == 0) break;
      std::this_thread::sleep_for(std::chrono::seconds(5));
      const std::string text = maker.Clip() + " during the rebuild " + std::to_string(n);
      if (!Timed(capture, [&] { return store.AddClip(text, "watch", false).has_value(); })) Die("capture failed");
      (void)Timed(search, [&] {
        return store.ListHistory(0, 50, common).has_value() && store.CountHistory(common, 50 + kCountAhead);
      });
    }
    cpuSeconds += std::chrono::duration<double>(ProcessCpu() - cpuStart).count();
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    (void)store.Close();
    runner.Shutdown();
    opened->reset();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  capture.Report(state, "capture_");
  search.Report(state, "search_");
  state.counters["rebuild_cpu_s"] = cpuSeconds / static_cast<double>(state.iterations());
  state.counters["rebuild_wall_s"] = wallSeconds / static_cast<double>(state.iterations());
}

// Table row: settings save at size (within the limit: no trim).
void BM_SettingsSave(benchmark::State& state, int64_t rows) {
  const fs::path dir = WorkingCopy(rows);
  auto opened = Store::Open(dir);
  if (!opened) Die(opened.error().message);
  Samples samples;
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    const bool ok = Timed(samples, [&] {
      return (*opened)->SavePreferences({{"theme", dark ? "dark" : "light"}}, rows, 0).has_value();
    });
    if (!ok) state.SkipWithError("save failed");
  }
  samples.Report(state);
  opened->reset();
  fs::remove_all(dir);
}

// Table row: a 380 KB pasted search text.
void BM_PastedSearchText(benchmark::State& state, int64_t rows) {
  Store& store = CachedStore(rows);
  ClipMaker maker(11);
  std::string pasted;
  while (pasted.size() < 380 * 1024) pasted += maker.Clip() + ' ';
  Samples samples;
  bool refused = false;
  for (auto _ : state) {
    (void)Timed(samples, [&] {
      auto page = store.ListHistory(0, 50, pasted);
      auto count = store.CountHistory(pasted);
      refused = !page && !count;
      return refused;
    });
  }
  samples.Report(state);
  state.counters["refused"] = refused ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Correctness: every filter's full answer equals a plain substring search
// (every word a substring, texts and words folded) over the generated data.

std::vector<std::string> Words(const std::string& filter) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < filter.size()) {
    while (i < filter.size() && filter[i] == ' ') ++i;
    const size_t begin = i;
    while (i < filter.size() && filter[i] != ' ') ++i;
    if (i > begin) words.push_back(kv::fold::Text(filter.substr(begin, i - begin)));
  }
  return words;
}

void BM_SearchMatchesSubstringReference(benchmark::State& state, int64_t rows, std::vector<std::string> filters) {
  Store& store = CachedStore(rows);
  auto all = store.ListHistory(0, rows + 1, "");
  if (!all) Die(all.error().message);
  int64_t mismatches = 0, checked = 0;
  for (auto _ : state) {
    for (const auto& filter : filters) {
      std::vector<int64_t> want;
      const auto words = Words(filter);
      for (const auto& clip : *all) {
        const auto folded = kv::fold::Text(clip.Content);
        if (std::all_of(words.begin(), words.end(), [&](const auto& w) { return folded.find(w) != std::string::npos; })) {
          want.push_back(clip.ID);
        }
      }
      auto got = store.ListHistory(0, rows + 1, filter);
      auto count = store.CountHistory(filter);
      std::vector<int64_t> ids;
      if (got) {
        for (const auto& clip : *got) ids.push_back(clip.ID);
      }
      ++checked;
      if (ids != want || !count || *count != static_cast<int64_t>(want.size())) {
        ++mismatches;
        std::fprintf(stderr, "store_bench: search %s: %zu results, reference %zu\n", filter.c_str(), ids.size(),
                     want.size());
      }
    }
  }
  state.counters["filters"] = static_cast<double>(checked);
  state.counters["mismatches"] = static_cast<double>(mismatches);
  if (mismatches > 0) state.SkipWithError("search differs from the substring reference");
}

// The full-text index's share of the file, per row (dbstat, when the
// library has it).
void BM_IndexSize(benchmark::State& state, int64_t rows) {
  const fs::path dir = CachedDatabase(rows);
  (void)CachedStore(rows);
  sqlite3* db = nullptr;
  sqlite3_open_v2((dir / "clips.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  auto bytes = [&](const char* where) -> double {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE ") + where;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return -1;
    const double value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_double(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return value;
  };
  for (auto _ : state) {
    state.counters["fts_bytes_per_row"] = bytes("name LIKE 'clips_fts%'") / static_cast<double>(rows);
    state.counters["clips_bytes_per_row"] = bytes("name = 'clips'") / static_cast<double>(rows);
    state.counters["index_bytes_per_row"] = bytes("name LIKE 'idx_clips%'") / static_cast<double>(rows);
  }
  sqlite3_close(db);
}

void Register() {
  ClipMaker maker(42);
  // Both rare words hold trigrams that most clips hold ("vel", "ele").
  const std::string common = maker.Word(0), second = maker.Word(40), rare = maker.Word(9000), rare2 = maker.Word(9923);
  // A rare word with two letters swapped: it finds nothing, and spellings
  // are looked for.
  std::string typo = rare;
  std::swap(typo[1], typo[2]);
  // Six letters of a random-letter text of the generated data.
  std::string token;
  for (ClipMaker texts(42); token.empty();) {
    const std::string clip = texts.Clip();
    const size_t hex = clip.find_first_not_of("0123456789abcdef");
    if (hex >= 40) token = clip.substr(17, 6);
  }
  for (int64_t rows : Sizes()) {
    const std::string n = "/" + std::to_string(rows);
    const int searches = rows >= 1'000'000 ? 20 : 50;
    auto search = [&](const std::string& name, const std::string& filter, int64_t offset = 0) {
      benchmark::RegisterBenchmark(("SearchPage/" + name + n).c_str(), BM_SearchPage, rows, filter, offset)
          ->Iterations(searches)
          ->Unit(benchmark::kMillisecond);
    };
    search("none", "");
    search("common_word", common);
    search("first_letter_a", "a");
    search("two_words", common + " " + second);
    search("cjk_word", "开发");
    search("cjk_glued", "使用Python");
    search("rare_word", rare);
    search("rare_word_2", rare2);
    search("short_rare", "qx");   // two letters no clip holds: the whole history is searched
    search("cjk_rare", "中文");    // likewise, in CJK
    search("cjk_char", "件");     // one character, in a few percent of the clips
    search("symbol", "%");
    search("deep_page_10000", common, 10'000);
    // Folding, the random-letter texts, filters, patterns and misspellings.
    search("accented", "creme");
    search("full_width", "wifi");
    search("token_rare", token);
    search("filter_app_rare", "app:ledger");
    search("filter_app_common_word", "app:browser " + common);
    search("filter_pinned", "is:pinned");
    search("filter_secret", "is:secret");
    search("filter_date", "before:2020-09-14 " + second);
    search("regex", "/#[0-9]+7$/");
    search("regex_over_filter", "/[0-9]{5}/ app:ledger");
    search("typo", typo);
    benchmark::RegisterBenchmark(("CopyToStored" + n).c_str(), BM_CopyToStored, rows)
        ->Iterations(300)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SettingsSave" + n).c_str(), BM_SettingsSave, rows)
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("PastedSearchText380KB" + n).c_str(), BM_PastedSearchText, rows)
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("IndexSize" + n).c_str(), BM_IndexSize, rows)->Iterations(1);
    benchmark::RegisterBenchmark(("Reindex" + n).c_str(), BM_Reindex, rows)->Iterations(1)->Unit(benchmark::kSecond);
    const int64_t imported = std::min<int64_t>(rows, 100'000);
    benchmark::RegisterBenchmark(("Import/" + std::to_string(imported)).c_str(), BM_Import, imported)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  // The check runs on the smallest size: the reference scans every clip per filter.
  benchmark::RegisterBenchmark(("SearchMatchesSubstringReference/" + std::to_string(Sizes().front())).c_str(),
                               BM_SearchMatchesSubstringReference, Sizes().front(),
                               std::vector<std::string>{common, "a", common + " " + second, "开发", "使用Python",
                                                        "python", rare, rare2, "%", "-", "()", "https", "#1", "数据 api",
                                                        "JSON开", "zq", "Ex", "qx", "中文", "件", "具", "8", "creme",
                                                        "CRÈME brulee", "ubersicht", "strasse", "ß", "ＷＩＦＩ", "e",
                                                        "ete", token})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

// Takes --sizes=a,b,c out of the arguments.
void ParseSizes(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--sizes=")) {
      Sizes().clear();
      for (size_t pos = 8; pos < arg.size();) {
        const size_t comma = std::min(arg.find(',', pos), arg.size());
        Sizes().push_back(std::stoll(arg.substr(pos, comma - pos)));
        pos = comma + 1;
      }
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  if (Sizes().empty()) Die("--sizes needs at least one size");
}

}  // namespace

int main(int argc, char** argv) {
  ParseSizes(argc, argv);
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
