// One press of the button: the 50,000-row big-50k.mdb read through AccessReader and 10 KB of
// text translated, beside mdb-export reading the same file (to /dev/null) in the same run.
//
//   build/bin/press_bench

#include <benchmark/benchmark.h>

#include <filesystem>

#include "AccessReader.h"
#include "BenchProcess.h"
#include "BenchText.h"
#include "Translate.h"

namespace teochew::bench {
namespace {

// Being static, the path is built once, on the first call, and then shared by both benchmarks.
const std::string& Database() {
  static const std::string path = FixturePath("big-50k.mdb");
  return path;
}

// A fresh AccessReader in each iteration makes every press open and read the whole file again. The
// result handed to the callback is kept, so the work cannot be optimised away.
void BM_Press(benchmark::State& state) {
  if (!std::filesystem::exists(Database())) {
    state.SkipWithError("no big-50k.mdb in " TEOCHEW_FIXTURES_DIR);
    return;
  }
  // Being static, the text is made once and reused by later repetitions, outside the timed loop.
  // It holds at least 10 × 1024 = 10,240 bytes and may run over by the last word or mark.
  static const std::string text = ChineseText(BigDictionary(), 10 * 1024);
  std::size_t entries = 0;
  for (auto _ : state) {
    AccessReader reader(Database());
    Text result;
    Translate(text, reader, [&](const Text& r) { result = r; });
    benchmark::DoNotOptimize(result);
  }
  {
    AccessReader reader(Database());
    reader.OpenDictionary();
    reader.OpenRows();
    for (; !reader.AtEnd(); reader.Advance()) ++entries;
    reader.CloseRows();
    reader.ReleaseRows();
    reader.CloseDictionary();
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

void BM_MdbExport(benchmark::State& state) {
  if (!std::filesystem::exists(Database())) {
    state.SkipWithError("no big-50k.mdb in " TEOCHEW_FIXTURES_DIR);
    return;
  }
  for (auto _ : state) {
    // Because peak is left at its default, the run goes through /usr/bin/time when that program
    // exists.
    if (!RunProgram({"mdb-export", Database(), "Data"}).ok) {
      state.SkipWithError("mdb-export failed");
      return;
    }
  }
}

// Real time is used because mdb-export works in a child process, whose CPU time this process does
// not count.
BENCHMARK(BM_Press)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MdbExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
