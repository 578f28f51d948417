// Import of a large document: time and peak memory, each import in a child
// process so that its peak is its own. The idle figure is the same program
// importing one clip.
//
//   import_bench [--mib=N] [benchmark flags]

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../tests/support/large_import.h"
#include "../tests/support/temp_dir.h"
#include "base/manual_task_runner.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using kv::store::Store;

int64_t& DocumentMiB() {
  static int64_t mib = 200;
  return mib;
}

int importIn(const fs::path& document, const fs::path& dataDir) {
  // As the program opens it: the imported clips wait for the idle task's
  // indexing, which is not the import's (time stands still here).
  kv::ManualTaskRunner runner;
  auto store = Store::Open(dataDir, runner);
  if (!store || !(*store)->SetMaxHistory(kv::store::kMaxMaxHistory)) return 2;
  return (*store)->ImportHistoryFile(document) ? 0 : 3;
}

void BM_ImportFile(benchmark::State& state) {
  kv::testsupport::TempDir dir;
  kv::testsupport::WriteImportDocument(dir.path() / "small.json", 1);
  const auto large = kv::testsupport::WriteImportDocument(dir.path() / "large.json", DocumentMiB() << 20);
  int64_t idlePeak = 0, importPeak = 0;
  int round = 0;
  for (auto _ : state) {
    const fs::path data = dir.path() / ("data" + std::to_string(round++));
    auto idle = kv::testsupport::RunInChild([&] { return importIn(dir.path() / "small.json", data / "idle"); });
    const auto start = std::chrono::steady_clock::now();
    auto full = kv::testsupport::RunInChild([&] { return importIn(dir.path() / "large.json", data / "full"); });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!idle || !full || idle->status != 0 || full->status != 0) {
      state.SkipWithError("import failed");
      return;
    }
    idlePeak = idle->peakKiB;
    importPeak = full->peakKiB;
    fs::remove_all(data);
  }
  state.counters["MiB"] = static_cast<double>(large.bytes) / (1 << 20);
  state.counters["clips"] = static_cast<double>(large.clips);
  state.counters["idle_peak_MiB"] = static_cast<double>(idlePeak) / 1024;
  state.counters["import_peak_MiB"] = static_cast<double>(importPeak) / 1024;
  state.counters["over_idle_MiB"] = static_cast<double>(importPeak - idlePeak) / 1024;
}

// Takes --mib=N out of the arguments.
void parseSize(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--mib=")) {
      DocumentMiB() = std::stoll(arg.substr(6));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
  parseSize(argc, argv);
  benchmark::RegisterBenchmark("ImportFile", BM_ImportFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
