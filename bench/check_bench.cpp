// Checking and ordering a dictionary of 50,000 entries (big-50k.tsv): the analysis alone, and
// the whole `teochew-dict check` command (reading the file, printing every finding).
//
//   build/bin/check_bench

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "BenchProcess.h"
#include "BenchText.h"
#include "DictionaryCheck.h"
#include "DictionaryOrder.h"

namespace teochew::bench {
namespace {

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = BigDictionary();
  return entries;
}

void BM_CheckDictionary(benchmark::State& state) {
  std::size_t findings = 0;
  for (auto _ : state) findings = CheckDictionary(Entries()).size();
  state.counters["entries"] = static_cast<double>(Entries().size());
  state.counters["findings"] = static_cast<double>(findings);
}

void BM_OrderDictionary(benchmark::State& state) {
  std::size_t moved = 0;
  for (auto _ : state) moved = OrderDictionary(Entries()).moved;
  state.counters["moved"] = static_cast<double>(moved);
}

// The command as a user runs it; it exits with 1 on this dictionary, which has shadowed
// entries and loops.
void BM_CheckCommand(benchmark::State& state) {
  const std::string file = FixturePath("big-50k.tsv");
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("no big-50k.tsv in " TEOCHEW_FIXTURES_DIR);
    return;
  }
  const std::string out = "/tmp/teochew-check-bench-" + std::to_string(::getpid());
  for (auto _ : state) RunProgram({TEOCHEW_BIN_DIR "/teochew-dict", "check", file}, out.c_str());
  std::error_code ec;
  const auto printed = std::filesystem::file_size(out, ec);
  std::filesystem::remove(out, ec);
  if (ec || printed == 0) state.SkipWithError("teochew-dict check printed nothing");
}

BENCHMARK(BM_CheckDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
