// Start-up: a one-line text translated by the whole teochew-translate process with 50,000 and
// with 1,000,000 entries, from TSV and from Access, beside the teochew-translate of an earlier
// build (TEOCHEW_BASELINE_BIN_DIR) and beside `opencc -c s2t.json` on the same line, in one run;
// ours also with each dictionary compiled (`teochew-dict compile`), and with the s2t entries.
// The data is described in ProcessBench.h.
//
//   bench/run-process-benchmarks startup    (or build-rel/bin/startup_bench)

#include "ProcessBench.h"

namespace teochew::bench {
namespace {

const fs::path& Dictionary(std::int64_t which) {
  static const fs::path big50kTsv = FixturePath("big-50k.tsv"), big50kMdb = FixturePath("big-50k.mdb");
  switch (which) {
    case 0: return big50kTsv;
    case 1: return big50kMdb;
    case 2: return MillionTsv();
    default: return MillionMdb();
  }
}

void Label(benchmark::State& state) {
  static const char* names[] = {"50k TSV", "50k Access", "1M TSV", "1M Access"};
  state.SetLabel(names[state.range(0)]);
}

void BM_StartupOurs(benchmark::State& state) {
  Label(state);
  TimeProcess(state, Ours(OurProgram(), Dictionary(state.range(0)), OneLine()));
}

void BM_StartupOursCompiled(benchmark::State& state) {
  static const char* names[] = {"50k compiled", "1M compiled", "s2t TSV", "s2t compiled"};
  state.SetLabel(names[state.range(0)]);
  fs::path dictionary;
  switch (state.range(0)) {
    case 0: dictionary = Compiled(Dictionary(0), "big-50k.tcd"); break;
    case 1: dictionary = Compiled(Dictionary(2), "big-1m.tcd"); break;
    case 2: dictionary = S2tDictionary(); break;
    default: dictionary = Compiled(S2tDictionary(), "s2t.tcd");
  }
  TimeProcess(state, Ours(OurProgram(), dictionary, OneLine()));
}

void BM_StartupBaseline(benchmark::State& state) {
  Label(state);
  if (!fs::exists(BaselineProgram())) {
    state.SkipWithError(("no " + BaselineProgram() + " (see bench/run-process-benchmarks)").c_str());
    return;
  }
  TimeProcess(state, Ours(BaselineProgram(), Dictionary(state.range(0)), OneLine()));
}

void BM_StartupOpenCC(benchmark::State& state) { TimeProcess(state, OpenCC(OneLine())); }

BENCHMARK(BM_StartupOurs)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupOursCompiled)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupBaseline)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupOpenCC)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
