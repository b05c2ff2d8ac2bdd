// Throughput on 10 MiB of Chinese text made from a dictionary's own words, the dictionary read
// from its TSV file in every run (as a translation reads its dictionary anew), and peak memory,
// beside Debian's opencc with s2t.json on the same text in the same run.
//
//   build/bin/throughput_bench
//
// Argument 0: the 50,000 synthetic entries of big-50k.tsv (the figure that counts); 1: the 2,998
// real entries of teochew-mandarin.tsv, for comparison.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BenchProcess.h"
#include "BenchText.h"
#include "MemoryReader.h"
#include "Translate.h"
#include "TsvDictionary.h"

namespace teochew::bench {
namespace {

constexpr std::size_t kTextBytes = std::size_t{10} << 20;

struct Case {
  std::string tsv;
  std::vector<Entry> entries;
  std::string text;
};

const Case& Data(std::int64_t which) {
  static Case big = [] {
    Case c{FixturePath("big-50k.tsv"), BigDictionary(), {}};
    c.text = ChineseText(c.entries, kTextBytes);
    return c;
  }();
  static Case real = [] {
    Case c{FixturePath("teochew-mandarin.tsv"), {}, {}};
    if (std::filesystem::exists(c.tsv)) {
      c.entries = ReadTsvFile(c.tsv);
      c.text = ChineseText(c.entries, kTextBytes);
    }
    return c;
  }();
  return which == 0 ? big : real;
}

void BM_Translate(benchmark::State& state) {
  const Case& c = Data(state.range(0));
  if (c.text.empty()) {
    state.SkipWithError("no dictionary in " TEOCHEW_FIXTURES_DIR);
    return;
  }
  const bool haveTsv = std::filesystem::exists(c.tsv);
  for (auto _ : state) {
    std::size_t size = 0;
    const auto sink = [&](const Text& r) { size = r.size(); };
    if (haveTsv) {
      TsvReader reader(c.tsv);
      Translate(c.text, reader, sink);
    } else {
      MemoryReader reader(c.entries);
      Translate(c.text, reader, sink);
    }
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
  state.counters["entries"] = static_cast<double>(c.entries.size());
  state.counters["peak_MiB"] = static_cast<double>(OwnPeakKiB()) / 1024;
}

void BM_OpenCC(benchmark::State& state) {
  const Case& c = Data(state.range(0));
  if (c.text.empty()) {
    state.SkipWithError("no dictionary in " TEOCHEW_FIXTURES_DIR);
    return;
  }
  const std::string in = "/tmp/teochew-throughput-" + std::to_string(::getpid()) + ".txt";
  const std::string out = in + ".out";
  std::ofstream(in, std::ios::binary) << c.text;
  long peak = 0;
  for (auto _ : state) {
    const ChildRun run = RunProgram({"opencc", "-c", "s2t.json", "-i", in, "-o", out});
    if (!run.ok) {
      state.SkipWithError("opencc failed (is it installed?)");
      break;
    }
    peak = std::max(peak, run.peakKiB);
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}

BENCHMARK(BM_Translate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenCC)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
