#pragma once

#include <cstddef>
#include <vector>

#include "Entry.h"

namespace teochew {

struct DictionaryOrder {
  // order[k] is the position in the given list of the entry that comes k-th.
  std::vector<std::size_t> order;
  // Entries that now come before an entry that was before them.
  std::size_t moved = 0;
};

// An order of the same entries in which no entry is shadowed by an earlier one (as
// CheckDictionary tells: no earlier entry that changes something has a PName inside its own,
// different PName): every entry moves before each earlier entry whose PName occurs inside its
// own, and before where that one went, and all else keeps its relative order. Entries with the
// same PName that change something keep their order among themselves (which of them applies
// does not change), and a dictionary with nothing shadowed keeps its order exactly. Works
// through an index of all PNames, not by comparing every pair of entries.
DictionaryOrder OrderDictionary(const std::vector<Entry>& entries);

}  // namespace teochew
