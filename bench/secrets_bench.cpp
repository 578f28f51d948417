// ContainsSecret on texts at the default capture size limit (4 MiB): ordinary
// prose and code that holds no secret, and texts built to keep the detectors'
// partial matches alive as long as possible. Target: at most 50 ms each.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "secrets/detect.h"

namespace {

constexpr size_t kTextSize = 4 << 20;

// Appends the pieces in turn to `out` until it is kTextSize bytes long.
std::string Fill(std::string out, std::initializer_list<std::string_view> pieces) {
  out.reserve(kTextSize + 4096);
  while (out.size() < kTextSize) {
    for (std::string_view piece : pieces) out += piece;
  }
  out.resize(kTextSize);
  return out;
}

std::string PlainText() {
  return Fill({}, {
      "The quarterly report is attached. Please review the figures for the northern\n"
      "region before Friday; the access token rotation and the API key audit moved to\n"
      "next sprint. Café, naïve façade — 会议改到三点, 请带上文档.\n\n",
      "int ParseHeader(const std::string& line, Header* out) {\n"
      "  const auto colon = line.find(':');\n"
      "  if (colon == std::string::npos) return -EINVAL;  // secret_key handled elsewhere\n"
      "  out->name = line.substr(0, colon);\n"
      "  out->value = Trim(line.substr(colon + 1));\n"
      "  return 0;\n}\n\n",
      "- name: deploy\n  env:\n    API_URL: https://api.example.com/v2\n    TOKEN_FILE: /run/secrets/token\n",
  });
}

// Near misses for every detector, each a character or a boundary short of a
// match: long runs that keep one partial match alive for a megabyte, then
// short near misses repeated to the end.
std::string AdversarialText() {
  std::string longRuns = "eyJ";  // a JWT header that never reaches a dot
  for (size_t i = 0; i < (1 << 20); ++i) longRuns += "aZ9_-"[i % 5];
  longRuns += " -----BEGIN ";  // a key type that never ends in " PRIVATE KEY-----"
  for (size_t i = 0; i < (256 << 10); ++i) longRuns += "RSA 2 EC "[i % 9];
  longRuns += "PRIVATE KEY---- xghp_";  // a token prefix glued inside a long word
  longRuns.append(512 << 10, 'k');
  longRuns += ' ';
  return Fill(std::move(longRuns), {
      "api_key=abcdefghij0123456789abc ",                 // 23-character values
      "api_key=api_key=api_key:bearer bearer= ",          // labels without values
      "-----BEGIN -----BEGIN RSA -----BEGIN PRIVATE KEY---- ",
      "sk-sk-sk-sk-sk-sk-sk-sk-sk-sk-s ",                 // 28 characters after the prefix
      "xoxb-xoxb-xoxb-xoxb- ",
      "AKIAAKIAAKIAAKIAAKIAAKIAAKIAAKIA AKIA0123456789ABCDE ",
      "eyJ12345678.eyJ12345678.abcdefg eyJabcdefgh..abcdefgh ",
      "api_token_0123456789abcdefghijklm ",
  });
}

void BM_ContainsSecret(benchmark::State& state, std::string (*make)()) {
  const std::string text = make();
  if (kv::secrets::ContainsSecret(text)) {
    state.SkipWithError("the benchmark text must hold no secret");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(kv::secrets::ContainsSecret(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_ContainsSecret, PlainText4MiB, PlainText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ContainsSecret, Adversarial4MiB, AdversarialText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
