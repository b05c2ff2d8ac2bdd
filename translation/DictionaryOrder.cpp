#include "DictionaryOrder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "PatternIndex.h"

namespace teochew {

DictionaryOrder OrderDictionary(const std::vector<Entry>& entries) {
  const std::size_t n = entries.size();
  const bool utf8 = EntriesAreUtf8(entries);

  // As in a check: entries that change nothing shadow nothing (they are in no index).
  std::vector<char> active(n, 0);
  std::vector<Entry> patterns(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!entries[i].pname.empty() && entries[i].pname != entries[i].cname) {
      active[i] = 1;
      patterns[i].pname = entries[i].pname;
    }
  PatternIndex index(patterns, utf8 ? PatternIndex::Unit::Utf8Character : PatternIndex::Unit::Byte);

  // Every PName stands for the first row that has it.
  std::vector<std::size_t> firstOf(n, n);
  std::unordered_map<std::string_view, std::size_t> first;
  first.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (active[i]) firstOf[i] = first.emplace(entries[i].pname, i).first->second;
  // The entries that must come before the entries inside their PName: the first row of every
  // PName, and every entry that changes nothing (it was meant to keep its wording) unless an
  // earlier row has its PName.
  std::vector<char> holder(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (active[i]) {
      holder[i] = firstOf[i] == i;
    } else if (!entries[i].pname.empty()) {
      const auto it = first.find(entries[i].pname);
      holder[i] = it == first.end() || it->second > i;
    }
  }
  // The rows with each PName, in order.
  std::vector<std::size_t> rowsBegin(n + 1, 0), rows(n);
  for (std::size_t i = 0; i < n; ++i)
    if (active[i]) ++rowsBegin[firstOf[i] + 1];
  for (std::size_t i = 0; i < n; ++i) rowsBegin[i + 1] += rowsBegin[i];
  {
    std::vector<std::size_t> next(rowsBegin.begin(), rowsBegin.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      if (active[i]) rows[next[firstOf[i]]++] = i;
  }

  // The PNames inside each PName (other than itself), as first rows.
  std::vector<std::size_t> insideBegin(n + 1, 0);
  std::vector<std::uint32_t> inside;
  std::vector<PatternIndex::Symbol> symbols;
  std::vector<std::uint32_t> found;
  for (std::size_t i = 0; i < n; ++i) {
    insideBegin[i] = inside.size();
    if (!holder[i]) continue;
    symbols.clear();
    found.clear();
    index.AppendSymbols(entries[i].pname, symbols);
    index.CollectOccurring(symbols.data(), 0, symbols.size(), 0, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (const std::uint32_t j : found)
      if (entries[j].pname.size() != entries[i].pname.size()) inside.push_back(j);
  }
  insideBegin[n] = inside.size();

  // Where each entry belongs: before the earliest entry whose PName occurs inside its own (the
  // PNames inside those are inside its own as well), or where it is. Entries go out in that
  // order, each once every entry whose PName holds its own has gone out. Of the rows that change
  // something only the first of a PName takes part: the later ones never apply, and follow it.
  std::vector<std::size_t> place(n);
  std::vector<std::size_t> waiting(n, 0);  // per first row: first rows yet to go that hold it
  for (std::size_t i = 0; i < n; ++i) {
    place[i] = i;
    if (!holder[i]) continue;
    for (std::size_t k = insideBegin[i]; k < insideBegin[i + 1]; ++k) {
      place[i] = std::min<std::size_t>(place[i], inside[k]);
      ++waiting[inside[k]];
    }
  }
  using Key = std::pair<std::size_t, std::size_t>;  // place, position
  std::priority_queue<Key, std::vector<Key>, std::greater<Key>> ready;
  for (std::size_t i = 0; i < n; ++i)
    if (!active[i] || (firstOf[i] == i && waiting[i] == 0)) ready.push({place[i], i});
  DictionaryOrder result;
  result.order.reserve(n);
  while (!ready.empty()) {
    const std::size_t i = ready.top().second;
    ready.pop();
    result.order.push_back(i);
    if (!holder[i]) continue;
    for (std::size_t r = rowsBegin[i] + 1; r < rowsBegin[i + 1]; ++r) ready.push({place[rows[r]], rows[r]});
    for (std::size_t k = insideBegin[i]; k < insideBegin[i + 1]; ++k)
      if (--waiting[inside[k]] == 0) ready.push({place[inside[k]], inside[k]});
  }

  std::size_t smallestAfter = n;
  for (std::size_t k = n; k-- > 0;) {
    if (smallestAfter < result.order[k]) ++result.moved;
    smallestAfter = std::min(smallestAfter, result.order[k]);
  }
  return result;
}

}  // namespace teochew
