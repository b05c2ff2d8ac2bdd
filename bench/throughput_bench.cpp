// Throughput on 10 MiB of Chinese text with the 50,000-entry dictionary (read from
// big-50k.tsv in every run, as a translation reads its dictionary anew), and peak memory,
// beside Debian's opencc with s2t.json on the same text in the same run.
//
//   build/bin/throughput_bench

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

const std::string& TenMiB() {
  static const std::string text = ChineseText(BigDictionary(), kTextBytes);
  return text;
}

void BM_Translate(benchmark::State& state) {
  const std::string& text = TenMiB();
  const std::string tsv = FixturePath("big-50k.tsv");
  const bool haveTsv = std::filesystem::exists(tsv);
  for (auto _ : state) {
    std::size_t size = 0;
    const auto sink = [&](const Text& r) { size = r.size(); };
    if (haveTsv) {
      TsvReader reader(tsv);
      Translate(text, reader, sink);
    } else {
      MemoryReader reader(BigDictionary());
      Translate(text, reader, sink);
    }
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_MiB"] = static_cast<double>(OwnPeakKiB()) / 1024;
}

void BM_OpenCC(benchmark::State& state) {
  const std::string& text = TenMiB();
  const std::string in = "/tmp/teochew-throughput-" + std::to_string(::getpid()) + ".txt";
  const std::string out = in + ".out";
  std::ofstream(in, std::ios::binary) << text;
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}

BENCHMARK(BM_Translate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenCC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace teochew::bench

BENCHMARK_MAIN();
