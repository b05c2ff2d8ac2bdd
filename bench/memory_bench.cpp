// Peak memory of the whole teochew-translate process with OpenCC's s2t entries as its
// dictionary: on one line that holds every character of its patterns (the whole dictionary
// loaded and indexed, and next to no text), on 100 MiB and on 1 GiB of text made
// from those entries' words; opencc on 100 MiB beside it. The data is described in
// ProcessBench.h; the 1 GiB text takes a minute to make the first time.
//
//   bench/run-process-benchmarks memory    (or build-rel/bin/memory_bench)

#include "ProcessBench.h"

namespace teochew::bench {
namespace {

fs::path Input(std::int64_t mebibytes) {
  return mebibytes == 0 ? S2tCharacters() : S2tText(static_cast<std::size_t>(mebibytes));
}

void BM_PeakOurs(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "dictionary only" : std::to_string(state.range(0)) + " MiB");
  TimeProcess(state, Ours(OurProgram(), S2tDictionary(), Input(state.range(0))),
              static_cast<std::size_t>(state.range(0)) << 20, Peak::TimedRun);
}

void BM_PeakOpenCC(benchmark::State& state) {
  TimeProcess(state, OpenCC(Input(state.range(0))), static_cast<std::size_t>(state.range(0)) << 20, Peak::TimedRun);
}

BENCHMARK(BM_PeakOurs)->Arg(0)->Arg(100)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakOpenCC)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
