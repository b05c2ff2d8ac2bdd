#pragma once

// The whole-process benchmarks (startup_bench, throughput_bench, memory_bench): both sides of a
// comparison run as programs on files, teochew-translate beside `opencc -c s2t.json` or beside
// the teochew-translate of an earlier build. Their data is made once, reproducibly, in the
// build's bench-data folder:
//   s2t.tsv            OpenCC's own s2t entries (STPhrases, then STCharacters; the first
//                      candidate of each), as our dictionary
//   big-1m.tsv, .mdb   1,000,000 synthetic entries (2 to 4 characters of U+4E00..U+9FA5, each
//                      replaced by 1 to 4 characters of U+3400..U+4DB5)
//   oneline.txt        one short line of Chinese
//   s2t-characters.txt one line holding every character of the s2t patterns once, so that no
//                      entry is left out for the text: the whole dictionary is loaded
//   s2t-N.txt          N MiB of text made from the s2t entries' own words (BenchText.h), in
//                      pieces of 1 MiB, piece k made with seed k
//   *.tcd              a dictionary compiled by this build's `teochew-dict compile`, made
//                      again by every run of a benchmark that uses it
// Each figure is the wall time of the run (the benchmark's time), and as counters the CPU time
// of the process and its children (cpu_ms) and the peak resident memory (peak_MiB).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "BenchText.h"

namespace teochew::bench {

namespace fs = std::filesystem;

inline const fs::path& DataDir() {
  static const fs::path dir = [] {
    fs::path d = TEOCHEW_BENCH_DATA_DIR;
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

inline std::string OurProgram() { return std::string(TEOCHEW_BIN_DIR) + "/teochew-translate"; }

// teochew-translate of the build compared with: TEOCHEW_BASELINE_BIN_DIR when set, else the one
// configured (bench/run-process-benchmarks builds it from an earlier commit).
inline std::string BaselineProgram() {
  const char* dir = std::getenv("TEOCHEW_BASELINE_BIN_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : TEOCHEW_BASELINE_BIN_DIR) + "/teochew-translate";
}

// Makes `file` with `make(temporary)` unless it is there already.
template <class Make>
fs::path Made(const fs::path& file, Make make) {
  if (!fs::exists(file)) {
    const fs::path temporary = file.string() + ".part";
    make(temporary);
    fs::rename(temporary, file);
  }
  return file;
}

inline void RunOrThrow(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline const fs::path& S2tDictionary() {
  static const fs::path file = Made(DataDir() / "s2t.tsv", [](const fs::path& out) {
    const fs::path phrases = DataDir() / "STPhrases.txt", characters = DataDir() / "STCharacters.txt";
    RunOrThrow("opencc_dict -i /usr/share/opencc/STPhrases.ocd2 -o '" + phrases.string() + "' -f ocd2 -t text");
    RunOrThrow("opencc_dict -i /usr/share/opencc/STCharacters.ocd2 -o '" + characters.string() + "' -f ocd2 -t text");
    std::ofstream tsv(out, std::ios::binary);
    for (const fs::path& in : {phrases, characters}) {
      std::ifstream lines(in, std::ios::binary);
      std::string line;
      while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::size_t space = line.find(' ', tab + 1);
        tsv << line.substr(0, tab) << '\t' << line.substr(tab + 1, space == std::string::npos ? space : space - tab - 1)
            << '\n';
      }
    }
  });
  return file;
}

inline std::vector<Entry> ReadSimpleTsv(const fs::path& file) {
  std::vector<Entry> entries;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) entries.push_back(Entry{line.substr(0, tab), line.substr(tab + 1)});
  }
  return entries;
}

inline const fs::path& MillionTsv() {
  static const fs::path file = Made(DataDir() / "big-1m.tsv", [](const fs::path& out) {
    std::ofstream tsv(out, std::ios::binary);
    std::mt19937_64 rng(1000000);
    std::uniform_int_distribution<std::uint32_t> pattern(0x4E00, 0x9FA5), replacement(0x3400, 0x4DB5);
    std::uniform_int_distribution<int> patternLength(2, 4), replacementLength(1, 4);
    std::string line;
    for (int i = 0; i < 1000000; ++i) {
      line.clear();
      for (int n = patternLength(rng); n > 0; --n) AppendUtf8(line, pattern(rng));
      line += '\t';
      for (int n = replacementLength(rng); n > 0; --n) AppendUtf8(line, replacement(rng));
      line += '\n';
      tsv << line;
    }
  });
  return file;
}

inline const fs::path& MillionMdb() {
  static const fs::path file = Made(DataDir() / "big-1m.mdb", [](const fs::path& out) {
    RunOrThrow("'" + std::string(TEOCHEW_BIN_DIR) + "/teochew-dict' build '" + MillionTsv().string() + "' '" +
               out.string() + "'");
  });
  return file;
}

// `dictionary` compiled by this build's teochew-dict, as DataDir()/`name`; made once per process,
// since the format may have changed since an earlier run.
inline fs::path Compiled(const fs::path& dictionary, const std::string& name) {
  static std::map<std::string, fs::path> made;
  if (!made.contains(name)) {
    const fs::path out = DataDir() / name;
    std::string command = "'";
    command.append(TEOCHEW_BIN_DIR).append("/teochew-dict' compile --force '").append(dictionary.string());
    command.append("' '").append(out.string()).append("'");
    RunOrThrow(command);
    made[name] = out;
  }
  return made[name];
}

inline const fs::path& OneLine() {
  static const fs::path& file =
      Made(DataDir() / "oneline.txt", [](const fs::path& out) { std::ofstream(out, std::ios::binary) << "我们吃什么？\n"; });
  return file;
}

inline const fs::path& S2tCharacters() {
  static const fs::path file = Made(DataDir() / "s2t-characters.txt", [](const fs::path& out) {
    std::vector<bool> seen(0x110000);
    std::string line;
    for (const Entry& e : ReadSimpleTsv(S2tDictionary())) {
      for (std::size_t i = 0; i < e.pname.size();) {
        const auto lead = static_cast<unsigned char>(e.pname[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(e.pname[i + k]) & 0x3F);
        if (!seen[cp]) {
          seen[cp] = true;
          line.append(e.pname, i, n);
        }
        i += n;
      }
    }
    std::ofstream(out, std::ios::binary) << line << '\n';
  });
  return file;
}

// `mebibytes` MiB of text from the s2t entries' words.
inline fs::path S2tText(std::size_t mebibytes) {
  return Made(DataDir() / ("s2t-" + std::to_string(mebibytes) + ".txt"), [&](const fs::path& out) {
    const std::vector<Entry> entries = ReadSimpleTsv(S2tDictionary());
    std::ofstream text(out, std::ios::binary);
    for (std::size_t k = 1; k <= mebibytes; ++k) text << ChineseText(entries, std::size_t{1} << 20, k);
  });
}

struct ProcessRun {
  bool ok = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
};

inline ProcessRun TimedRun(const std::vector<std::string>& args, const fs::path& output, bool peak) {
  const auto start = std::chrono::steady_clock::now();
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  const ChildRun child = RunProgram(args, output.c_str(), peak);
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);
  ProcessRun run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.cpuSeconds = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
  run.ok = child.ok;
  run.peakKiB = child.peakKiB;
  return run;
}

// How a benchmark's peak memory is found: by one more run of the command, untimed, before its
// first timed run (which it also warms up), so that the timed runs start the program alone; or
// in the timed run itself, for a benchmark whose point is the peak and whose runs are long.
enum class Peak { SeparateRun, TimedRun };

// Runs `args` once per iteration, its standard output into a file; the iteration's time is the
// run's wall time.
inline void TimeProcess(benchmark::State& state, const std::vector<std::string>& args, std::size_t inputBytes = 0,
                        Peak how = Peak::SeparateRun) {
  const fs::path output = DataDir() / (args.front() == "opencc" ? "out-opencc.txt" : "out-ours.txt");
  // The peak of each command, found once for all its repetitions.
  static std::map<std::vector<std::string>, long> peaks;
  if (how == Peak::SeparateRun && !peaks.contains(args)) {
    const ProcessRun run = TimedRun(args, output, true);
    if (!run.ok) {
      state.SkipWithError(("failed: " + args.front()).c_str());
      return;
    }
    peaks[args] = run.peakKiB;
  }
  double cpu = 0;
  long peak = how == Peak::SeparateRun ? peaks[args] : 0;
  for (auto _ : state) {
    const ProcessRun run = TimedRun(args, output, how == Peak::TimedRun);
    if (!run.ok) {
      state.SkipWithError(("failed: " + args.front()).c_str());
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    cpu += run.cpuSeconds;
    peak = std::max(peak, run.peakKiB);
  }
  if (inputBytes != 0) state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputBytes));
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}

// Both sides write to standard output, which the benchmark sends to a file: with -o,
// teochew-translate would also flush the file to the disk before renaming it into place (which
// opencc's -o does not), and that wait, not the work, would decide a short run.
inline std::vector<std::string> Ours(const std::string& program, const fs::path& dictionary, const fs::path& input) {
  // The limit on the output is raised for the 1 GiB text, whose translation is longer than 1 GiB.
  return {program, "-d", dictionary.string(), "--max-output", "16G", input.string()};
}

inline std::vector<std::string> OpenCC(const fs::path& input) { return {"opencc", "-c", "s2t.json", "-i", input.string()}; }

}  // namespace teochew::bench
