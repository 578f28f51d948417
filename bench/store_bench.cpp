// Store throughput: capture with trim, paged listing with search, import.
// Databases are built once per size in a temporary directory and reused by
// every benchmark of the run.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using kv::store::Store;

// Realistic clipboard text: words drawn with a skewed distribution, so a few
// words are common and most are rare, in lines of varying length.
class TextMaker {
 public:
  explicit TextMaker(uint32_t seed) : rng_(seed) {
    static const char* syllables[] = {"ka", "ro", "mi", "te", "lu", "san", "dor", "vel", "qui", "ne",
                                      "pa", "zu", "lin", "gor", "ex", "tra", "on", "el", "bi", "shu"};
    for (int i = 0; i < 5000; ++i) {
      std::string word;
      const int parts = 1 + i % 3;
      for (int p = 0, v = i; p < parts + 1; ++p, v /= 7) word += syllables[(v + p * 3) % 20];
      vocabulary_.push_back(word);
    }
  }
  std::string Line() {
    std::uniform_int_distribution<int> length(3, 40);
    std::string text;
    for (int n = length(rng_); n > 0; --n) {
      if (!text.empty()) text += ' ';
      text += vocabulary_[Skewed()];
    }
    return text;
  }
  const std::string& Word(size_t rank) const { return vocabulary_[rank]; }

 private:
  size_t Skewed() {
    std::uniform_real_distribution<double> u(0, 1);
    return static_cast<size_t>(std::pow(u(rng_), 3.0) * static_cast<double>(vocabulary_.size() - 1));
  }
  std::mt19937 rng_;
  std::vector<std::string> vocabulary_;
};

fs::path BenchDir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("kelvarine-bench-" + name);
  return dir;
}

// A store holding `rows` clips with maxHistory = rows, built through a raw
// connection in one transaction (the triggers keep the full-text index).
std::unique_ptr<Store> StoreWithRows(int64_t rows) {
  const fs::path dir = BenchDir(std::to_string(rows));
  fs::remove_all(dir);
  {
    auto created = Store::Open(dir);
    if (!created) throw std::runtime_error(created.error().message);
    if (auto ok = (*created)->SetMaxHistory(std::max<int64_t>(rows, 10)); !ok) throw std::runtime_error(ok.error().message);
  }
  sqlite3* db = nullptr;
  sqlite3_open((dir / "clips.db").c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO clips (content, content_hash, created_at) VALUES (?, ?, ?)", -1, &insert, nullptr);
  TextMaker maker(42);
  for (int64_t i = 0; i < rows; ++i) {
    const std::string text = maker.Line() + " #" + std::to_string(i);
    sqlite3_bind_text(insert, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    const std::string hash = kv::store::HashContent(text);
    sqlite3_bind_text(insert, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 3, 1'600'000'000 + i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  auto opened = Store::Open(dir);
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(*opened);
}

Store& CachedStore(int64_t rows) {
  static std::map<int64_t, std::unique_ptr<Store>> stores;
  auto& slot = stores[rows];
  if (!slot) slot = StoreWithRows(rows);
  return *slot;
}

void ReportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// One capture of a new text into a full history: insert plus trim of one row.
void BM_AddClipWithTrim(benchmark::State& state) {
  Store& store = CachedStore(state.range(0));
  TextMaker maker(7);
  std::vector<double> micros;
  int64_t n = 0;
  for (auto _ : state) {
    const std::string text = maker.Line() + " new " + std::to_string(n++);
    const auto start = std::chrono::steady_clock::now();
    auto added = store.AddClip(text, "watch", false);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!added) state.SkipWithError(added.error().message.c_str());
  }
  ReportPercentiles(state, micros);
}
BENCHMARK(BM_AddClipWithTrim)->Arg(500)->Arg(5'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The first page of the panel and its count, as the clip service asks for them.
void BM_HistoryPage(benchmark::State& state, int64_t rows, std::string filter) {
  Store& store = CachedStore(rows);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto page = store.ListHistory(0, 50, filter);
    auto count = store.CountHistory(filter);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!page || !count) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(page);
    state.counters["matches"] = static_cast<double>(*count);
  }
  ReportPercentiles(state, micros);
}

void RegisterHistoryPages() {
  TextMaker maker(42);
  const std::string common = maker.Word(0), rarer = maker.Word(400);
  for (int64_t rows : {100'000, 1'000'000}) {
    const std::string suffix = "/" + std::to_string(rows);
    benchmark::RegisterBenchmark(("BM_HistoryPage/none" + suffix).c_str(), BM_HistoryPage, rows, "")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_HistoryPage/one_word" + suffix).c_str(), BM_HistoryPage, rows, rarer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_HistoryPage/common_word" + suffix).c_str(), BM_HistoryPage, rows, common)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_HistoryPage/two_words" + suffix).c_str(), BM_HistoryPage, rows,
                                 common + " " + rarer.substr(0, 3))
        ->Unit(benchmark::kMillisecond);
    // Only quotes: no full-text word is left, so the substring search scans.
    benchmark::RegisterBenchmark(("BM_HistoryPage/substring_only" + suffix).c_str(), BM_HistoryPage, rows,
                                 "\"" + rarer + "\"\"")
        ->Unit(benchmark::kMillisecond);
  }
}

// An export document of about 100 000 clips, just under the 20 MiB limit.
std::string ImportDocument(int clips) {
  TextMaker maker(3);
  nlohmann::json doc;
  doc["version"] = 1;
  auto& list = doc["clips"];
  for (int i = 0; i < clips; ++i) {
    std::string text = maker.Line();
    text.resize(std::min<size_t>(text.size(), 118));
    list.push_back({{"content", text + " " + std::to_string(i)}, {"pinned", i % 100 == 0}, {"createdAt", 1'700'000'000}});
  }
  return doc.dump(2);
}

void BM_ImportHistoryJSON(benchmark::State& state) {
  int clips = 100'000;
  std::string document = ImportDocument(clips);
  if (document.size() > kv::store::kImportLimitBytes) {
    // Shrink once, proportionally, instead of trimming clip by clip.
    clips = static_cast<int>(static_cast<double>(clips) * 0.99 * static_cast<double>(kv::store::kImportLimitBytes) /
                             static_cast<double>(document.size()));
    document = ImportDocument(clips);
  }
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = BenchDir("import");
    fs::remove_all(dir);
    auto store = Store::Open(dir);
    state.ResumeTiming();
    auto result = (*store)->ImportHistoryJSON(document);
    if (!result) state.SkipWithError(result.error().message.c_str());
  }
  state.counters["clips"] = clips;
  state.counters["MiB"] = static_cast<double>(document.size()) / (1 << 20);
}
BENCHMARK(BM_ImportHistoryJSON)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterHistoryPages();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
