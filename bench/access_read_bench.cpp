// Reading a whole 50,000-row Access dictionary, as every press of the button does: through
// AccessReader (a reading process of our own, rows sent back over a pipe), beside mdb-export
// reading the same file to /dev/null. Both do their work in another process, so the times are
// wall-clock times.
//
//   build/bin/access_read_bench [--benchmark_repetitions=5]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AccessReader.h"

namespace {

const std::filesystem::path kDictionary = TEOCHEW_FIXTURES_DIR "/big-50k.mdb";

bool HaveDictionary(benchmark::State& state) {
  if (std::filesystem::exists(kDictionary)) return true;
  state.SkipWithError((kDictionary.string() + " is absent").c_str());
  return false;
}

void AccessReaderReadsAllRows(benchmark::State& state) {
  if (!HaveDictionary(state)) return;
  std::size_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    teochew::AccessReader reader(kDictionary);
    reader.OpenDictionary();
    reader.OpenRows();
    rows = 0;
    bytes = 0;
    while (!reader.AtEnd()) {
      const teochew::Entry entry = reader.ReadEntry();
      bytes += entry.pname.size() + entry.cname.size();
      benchmark::DoNotOptimize(entry);
      reader.Advance();
      ++rows;
    }
    reader.CloseRows();
    reader.CloseDictionary();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(AccessReaderReadsAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void MdbExportReadsAllRows(benchmark::State& state) {
  if (!HaveDictionary(state)) return;
  std::string program = "mdb-export";
  std::string file = kDictionary.string();
  std::string table = "Data";
  char* argv[] = {program.data(), file.data(), table.data(), nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int error = posix_spawnp(&pid, "mdb-export", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      state.SkipWithError("mdb-export cannot be started");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("mdb-export failed");
      return;
    }
  }
}
BENCHMARK(MdbExportReadsAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
