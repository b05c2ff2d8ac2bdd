// Writes random dictionaries and texts, made by the same generator as the native differential
// test, together with what the native one-by-one reference gives for each, to a file that
// wasm_differential.cjs replays through the WebAssembly engine.
//
// Usage: wasm-cases FILE. The file holds, per case, all integers as 4 bytes least significant
// first: the number of entries, each entry as the page's WebAssembly module takes rows (a flags
// byte, 1 for a null PName and 2 for a null CName, then PName and CName each as a length and its
// bytes); the source as a length and bytes; the output limit, the large-piece limit, the longest
// run and the run store (each as a length); then the outcome: a byte, 0 for a text (a length and
// its bytes follow) or 2 when the text would grow past the limit; and the case's label.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Engine.h"
#include "RandomDictionaries.h"

namespace {

using namespace teochew;

struct Run {
  const char* name;
  std::uint64_t seed;
  int cases;
  int maxEntries;
  int maxPattern;
  int maxSourceLetters;
  double smallLimitChance;
  std::size_t largePiece = ApplyLimits{}.largePieceCharacters;
  std::size_t longestRun = ApplyLimits{}.longestRun;
  std::size_t runStore = ApplyLimits{}.runStoreBytes;
};

// Seeds of their own, so that these cases are not the native test's; the shapes are the same.
const Run kRuns[] = {
    {"Small", 101, 3000, 8, 3, 30, 0.2},
    {"Tight", 102, 1500, 4, 2, 12, 0.5},
    {"Cascading", 103, 300, 120, 4, 300, 0.1},
    {"LongPatterns", 104, 300, 30, 8, 200, 0.1},
    {"LargePieces", 105, 1000, 8, 3, 30, 0.2, 6},
    {"ShortRuns", 106, 1500, 12, 3, 60, 0.2, ApplyLimits{}.largePieceCharacters, 3, 200},
};

void U32(std::string& out, std::uint64_t v) {
  if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Bytes(std::string& out, const std::string& s) {
  U32(out, s.size());
  out += s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: wasm-cases FILE\n";
    return 2;
  }
  std::string out;
  std::size_t count = 0;
  for (const Run& run : kRuns) {
    CaseMaker make(run.seed);
    for (int i = 0; i < run.cases; ++i) {
      const Alphabet& a = Alphabets()[static_cast<std::size_t>(i) % Alphabets().size()];
      const std::vector<Entry> entries = make.Dictionary(a, run.maxEntries, run.maxPattern);
      const std::string source = make.Letters(a, 0, run.maxSourceLetters, 0.25);
      ApplyLimits limits;
      limits.largePieceCharacters = run.largePiece;
      limits.longestRun = run.longestRun;
      limits.runStoreBytes = run.runStore;
      if (make.Chance(run.smallLimitChance))
        limits.maxOutputBytes = source.size() + static_cast<std::size_t>(make.Uniform(0, 24));

      U32(out, entries.size());
      for (const Entry& e : entries) {
        out += static_cast<char>((e.pnameNull ? 1 : 0) | (e.cnameNull ? 2 : 0));
        Bytes(out, e.pname);
        Bytes(out, e.cname);
      }
      Bytes(out, source);
      U32(out, limits.maxOutputBytes);
      U32(out, limits.largePieceCharacters);
      U32(out, limits.longestRun);
      U32(out, limits.runStoreBytes);
      try {
        const Text expected = ApplyOneByOne(source, entries, limits);
        out += '\0';
        Bytes(out, expected);
      } catch (const OutputTooLarge&) {
        out += '\2';
      }
      Bytes(out, std::string(run.name) + " case " + std::to_string(i) + " (" + a.name + ")");
      ++count;
    }
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) {
    std::cerr << "wasm-cases: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << "wasm-cases: " << count << " cases written to " << argv[1] << "\n";
  return 0;
}
