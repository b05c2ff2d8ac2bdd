#pragma once

// Data shared by the benchmarks: the 50,000-entry dictionary and Chinese text made from its own
// words, so that its patterns really occur.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Entry.h"

namespace teochew::bench {

inline std::string FixturePath(const char* name) { return std::string(TEOCHEW_FIXTURES_DIR) + "/" + name; }

inline void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// big-50k.tsv read simply (its values hold no escapes), or, when the fixtures are absent, a
// dictionary of the same shape: 50,000 entries of 1 to 4 CJK characters.
inline std::vector<Entry> BigDictionary() {
  std::vector<Entry> entries;
  std::ifstream in(FixturePath("big-50k.tsv"), std::ios::binary);
  if (in) {
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      entries.push_back(Entry{line.substr(0, tab), line.substr(tab + 1)});
    }
    if (!entries.empty()) return entries;
  }
  std::mt19937_64 rng(50000);
  std::uniform_int_distribution<std::uint32_t> character(0x4E00, 0x4E00 + 3499);
  std::uniform_int_distribution<int> length(1, 4);
  for (int i = 0; i < 50000; ++i) {
    Entry e;
    for (int n = length(rng); n > 0; --n) AppendUtf8(e.pname, character(rng));
    for (int n = length(rng); n > 0; --n) AppendUtf8(e.cname, character(rng));
    entries.push_back(std::move(e));
  }
  return entries;
}

// At least `bytes` of text: mostly dictionary words, now and then another CJK character, and
// punctuation or a line end every 10 to 20 characters.
inline std::string ChineseText(const std::vector<Entry>& entries, std::size_t bytes,
                               std::uint64_t seed = 1) {
  static const std::vector<std::string_view> punctuation = {"，", "，", "，", "。", "、", "；",
                                                            "！", "？", "：", "\n"};
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, entries.size() - 1);
  std::uniform_int_distribution<std::uint32_t> other(0x4E00, 0x9FA5);
  std::uniform_int_distribution<int> percent(0, 99), gap(10, 20);
  std::uniform_int_distribution<std::size_t> mark(0, punctuation.size() - 1);
  std::string text;
  text.reserve(bytes + 64);
  int sinceMark = 0, nextMark = gap(rng);
  while (text.size() < bytes) {
    if (percent(rng) < 85) {
      const std::string& word = entries[pick(rng)].pname;
      text += word;
      sinceMark += static_cast<int>(word.size() / 3);
    } else {
      AppendUtf8(text, other(rng));
      ++sinceMark;
    }
    if (sinceMark >= nextMark) {
      text += punctuation[mark(rng)];
      sinceMark = 0;
      nextMark = gap(rng);
    }
  }
  return text;
}

}  // namespace teochew::bench
