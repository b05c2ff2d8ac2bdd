#pragma once

// Random dictionaries and texts for the differential tests of the engine: the native one
// (tests/translation/EngineDifferentialTest.cpp) and the WebAssembly one (tests/web/).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Entry.h"

namespace teochew {

// Small alphabets so that patterns overlap, cascade and re-create one another. "Separators" are
// characters that patterns rarely hold; a replacement may bring them into a piece.
struct Alphabet {
  const char* name;
  std::vector<std::string> letters;
};

inline const std::vector<Alphabet>& Alphabets() {
  static const std::vector<Alphabet> all = {
      {"latin", {"a", "b", "c"}},
      {"han", {"甲", "乙", "丙", "a"}},
      {"astral", {"𠕆", "𤰉", "𡟓", "硬"}},
      // Characters that share bytes: 我 and 戒 differ only in their last byte, 们 and 翬 share only
      // their last byte; a match on bytes must still never split a character.
      {"sharedBytes", {"我", "戒", "们", "翬", "a"}},
  };
  return all;
}

inline const std::vector<std::string> kSeparators = {",", "，", "\n", "\r\n", " ", "。", "𤰉"};

class CaseMaker {
 public:
  explicit CaseMaker(std::uint64_t seed) : rng_(seed) {}

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  std::string Letters(const Alphabet& a, int lo, int hi, double separatorChance) {
    std::string s;
    for (int n = Uniform(lo, hi); n > 0; --n) {
      if (Chance(separatorChance))
        s += kSeparators[static_cast<std::size_t>(Uniform(0, static_cast<int>(kSeparators.size()) - 1))];
      else
        s += a.letters[static_cast<std::size_t>(Uniform(0, static_cast<int>(a.letters.size()) - 1))];
    }
    return s;
  }

  std::vector<Entry> Dictionary(const Alphabet& a, int maxEntries, int maxPattern) {
    std::vector<Entry> entries;
    for (int n = Uniform(0, maxEntries); n > 0; --n) {
      Entry e;
      const int kind = Uniform(0, 99);
      if (kind < 4) {
        e.pnameNull = true;
      } else if (kind < 8) {
        // an empty pattern
      } else if (kind < 25 && !entries.empty()) {
        e.pname = entries[static_cast<std::size_t>(Uniform(0, static_cast<int>(entries.size()) - 1))].pname;
      } else {
        e.pname = Letters(a, 1, maxPattern, 0.05);
      }
      const int rkind = Uniform(0, 99);
      if (rkind < 5) {
        e.cnameNull = true;
      } else if (rkind < 15) {
        // deletes
      } else if (rkind < 30) {
        e.cname = Letters(a, 0, 1, 0.2) + e.pname + Letters(a, 0, 2, 0.2);  // holds its pattern
      } else {
        e.cname = Letters(a, 0, 4, 0.2);
      }
      entries.push_back(std::move(e));
    }
    return entries;
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace teochew
