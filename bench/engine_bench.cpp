// The engine against the one-by-one reference: 1 MiB of Chinese text, 50,000 entries, the
// index built anew in every run as a translation does.
//
//   build/bin/engine_bench

#include <benchmark/benchmark.h>

#include "BenchText.h"
#include "Engine.h"

namespace teochew::bench {
namespace {

struct Data {
  std::vector<Entry> entries = BigDictionary();
  std::string text = ChineseText(entries, std::size_t{1} << 20);
};

const Data& Shared() {
  static const Data data;
  return data;
}

void BM_Engine(benchmark::State& state) {
  const Data& d = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(ApplyEntries(d.text, d.entries));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.text.size()));
  state.counters["entries"] = static_cast<double>(d.entries.size());
}

// What every run pays before it translates anything: the index over the 50,000 patterns.
void BM_IndexOnly(benchmark::State& state) {
  const Data& d = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(ApplyEntries("", d.entries));
}

void BM_OneByOne(benchmark::State& state) {
  const Data& d = Shared();
  Text result;
  for (auto _ : state) result = ApplyOneByOne(d.text, d.entries);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.text.size()));
  // The figures mean something only when both give the same text.
  if (result != ApplyEntries(d.text, d.entries)) state.SkipWithError("the engine and the reference differ");
}

BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IndexOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
