// The native side of web_bench.mjs: writes the benchmark's dictionary (TSV) and text to a folder
// and times the native engine on one thread over them, so that the WebAssembly engine can be
// timed on exactly the same input in the same run.
//
// Usage: web-bench-native FOLDER REPETITIONS. Writes FOLDER/dictionary.tsv, FOLDER/text.txt and
// FOLDER/result.txt; prints one line per run: "native MILLISECONDS".

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "BenchText.h"
#include "Engine.h"
#include "TsvDictionary.h"

int main(int argc, char** argv) {
  using namespace teochew;
  if (argc != 3) {
    std::fprintf(stderr, "usage: web-bench-native FOLDER REPETITIONS\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int repetitions = std::atoi(argv[2]);
  const std::vector<Entry> entries = bench::BigDictionary();
  const std::string text = bench::ChineseText(entries, std::size_t{1} << 20);
  std::ofstream(folder + "/dictionary.tsv", std::ios::binary) << FormatTsv(entries);
  std::ofstream(folder + "/text.txt", std::ios::binary) << text;

  ApplyLimits limits;
  limits.parallelSourceBytes = std::numeric_limits<std::size_t>::max();  // one thread, as in the page
  Text result;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    result = ApplyEntries(text, entries, limits);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("native %.2f\n", took.count());
    std::fflush(stdout);
  }
  std::ofstream(folder + "/result.txt", std::ios::binary) << result;
  return 0;
}
