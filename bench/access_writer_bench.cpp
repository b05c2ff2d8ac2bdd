// Writing Access dictionaries: 500,000 short entries, and a few very long values.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AccessWriter.h"

namespace {

namespace fs = std::filesystem;
using teochew::Entry;

// Each process gets its own file name, since the process id is part of it, so two benchmark runs
// at the same time never write the same file. Every iteration writes to this same path.
fs::path Target() {
  return fs::temp_directory_path() / ("teochew-writer-bench-" + std::to_string(::getpid()) + ".mdb");
}

// The entries are built before the timed loop, so only the writing is measured. Every seventh
// replacement (i = 0, 7, 14, …) ends in a four-byte UTF-8 character.
void WriteManyRows(benchmark::State& state) {
  std::vector<Entry> entries;
  for (int i = 0; i < state.range(0); ++i)
    entries.push_back({"词" + std::to_string(i), "替换" + std::to_string(i) + (i % 7 ? "" : "𠕆")});
  const fs::path file = Target();
  for (auto _ : state) teochew::WriteAccessDictionary(entries, file);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The size is read after the loop, so it is the size of the file written by the last iteration.
  // It is read before the file is removed.
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
  fs::remove(file);
}
BENCHMARK(WriteManyRows)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

void WriteLongValues(benchmark::State& state) {
  std::string value;
  for (int i = 0; i < 100000; ++i) value += "长";
  const std::vector<Entry> entries(50, Entry{"长", value});
  const fs::path file = Target();
  for (auto _ : state) teochew::WriteAccessDictionary(entries, file);
  // "长" is 3 UTF-8 bytes, so each value is 300,000 bytes and one iteration counts 50 × 300,000 =
  // 15,000,000 bytes. The one-character patterns are left out of the count.
  state.SetBytesProcessed(state.iterations() * 50 * static_cast<long>(value.size()));
  fs::remove(file);
}
BENCHMARK(WriteLongValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
