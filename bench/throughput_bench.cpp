// Throughput of whole processes on files: teochew-translate with OpenCC's own s2t entries as its
// dictionary beside `opencc -c s2t.json` and beside the teochew-translate of an earlier build, on
// the same 1 MiB and 100 MiB of text made from those entries' words, each writing its output to
// a file, in one run; ours also with those entries compiled (`teochew-dict compile`), as opencc
// reads its own compiled dictionaries. The data is described in ProcessBench.h.
//
//   bench/run-process-benchmarks throughput    (or build-rel/bin/throughput_bench)

#include "ProcessBench.h"

namespace teochew::bench {
namespace {

void BM_Ours(benchmark::State& state) {
  const auto mebibytes = static_cast<std::size_t>(state.range(0));
  TimeProcess(state, Ours(OurProgram(), S2tDictionary(), S2tText(mebibytes)), mebibytes << 20);
}

void BM_OursCompiled(benchmark::State& state) {
  const auto mebibytes = static_cast<std::size_t>(state.range(0));
  TimeProcess(state, Ours(OurProgram(), Compiled(S2tDictionary(), "s2t.tcd"), S2tText(mebibytes)), mebibytes << 20);
}

void BM_Baseline(benchmark::State& state) {
  const auto mebibytes = static_cast<std::size_t>(state.range(0));
  if (!fs::exists(BaselineProgram())) {
    state.SkipWithError(("no " + BaselineProgram() + " (see bench/run-process-benchmarks)").c_str());
    return;
  }
  TimeProcess(state, Ours(BaselineProgram(), S2tDictionary(), S2tText(mebibytes)), mebibytes << 20);
}

void BM_OpenCC(benchmark::State& state) {
  const auto mebibytes = static_cast<std::size_t>(state.range(0));
  TimeProcess(state, OpenCC(S2tText(mebibytes)), mebibytes << 20);
}

BENCHMARK(BM_Ours)->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCompiled)->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCC)->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
