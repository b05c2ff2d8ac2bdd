// The growth guard: a dictionary that doubles the text (40 entries a -> aa) on 1,000 bytes must
// fail with the usual error, having cost little more than writing the limit's worth of bytes
// once. Peak memory is the process's high-water mark, so run one case per process:
//
//   build/bin/growth_guard_bench --benchmark_filter=OnePiece
//   build/bin/growth_guard_bench --benchmark_filter=RepeatedPieces
//
// Goal: under 10 s each, peak memory under 1.3 times the limit (1 GiB, the default).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "Engine.h"

namespace teochew::bench {
namespace {

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void Run(benchmark::State& state, const std::string& source) {
  const std::vector<Entry> entries(40, Entry{"a", "aa"});
  const ApplyLimits limits;  // the default limit
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(ApplyEntries(source, entries, limits));
      state.SkipWithError("no error: the guard let the text grow past the limit");
    } catch (const OutputTooLarge&) {
    }
  }
  const double limitMiB = static_cast<double>(limits.maxOutputBytes) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = PeakMiB();
  state.counters["peak_per_limit"] = PeakMiB() / limitMiB;
}

// 1,000 letters a in one piece.
void BM_OnePiece(benchmark::State& state) { Run(state, std::string(1000, 'a')); }

// 500 pieces "a" between commas: the piece repeats, the whole text passes the limit long before
// the piece alone does.
void BM_RepeatedPieces(benchmark::State& state) {
  std::string source;
  for (int i = 0; i < 500; ++i) source += "a,";
  Run(state, source);
}

BENCHMARK(BM_OnePiece)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RepeatedPieces)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
