#pragma once

#include <cstddef>
#include <vector>

#include "Entry.h"
#include "IndexArray.h"
#include "IndexImage.h"
#include "PatternIndex.h"

namespace teochew::engine {

using Symbol = PatternIndex::Symbol;

// One entry's pattern and replacement as symbols, with their sizes in symbols and in bytes.
struct EntrySymbols {
  std::size_t patternSize;
  std::size_t replacementSize;
  std::size_t patternBytes;
  std::size_t replacementBytes;
  const Symbol* pattern;
  const Symbol* replacement;
};

// The entries' wordings as symbols, one slot of one cache line per entry: the sizes of the
// pattern and the replacement, in symbols and in bytes, then the symbols, when they fit, else
// where they lie in `overflow_`. The entries themselves, looked up in no particular order, would
// be scattered over the memory; a slot can be fetched ahead as soon as its entry is a candidate.
// Built once (it gives every character of a replacement its symbol), then only read, by as many
// threads as translate. An entry with an empty pattern keeps its replacement, so that the
// entries can be read back from the table.
class EntryTable {
 public:
  EntryTable(PatternIndex& index, const std::vector<Entry>& entries);

  // As for PatternIndex: the table's parts, and the table read again from them where they lie,
  // checked against the index it was built with (std::invalid_argument says what is wrong).
  IndexImage Image() const;
  static EntryTable FromImage(const IndexImage& image, const PatternIndex& index);
  // How many entries an image holds, before it is checked; 0 for one with no slots.
  static std::size_t EntriesOf(const IndexImage& image);

  // The number of entries.
  std::size_t Size() const { return slots_.size(); }

  // Where the slot of `entry` lies, to fetch it ahead.
  const void* SlotAddress(std::size_t entry) const { return &slots_[entry]; }

  EntrySymbols Symbols(std::size_t entry) const {
    const Symbol* slot = slots_[entry].symbols;
    EntrySymbols e{slot[0], slot[1], slot[2], slot[3], nullptr, nullptr};
    e.pattern = e.patternSize + e.replacementSize <= kInline
                    ? slot + kHead
                    : overflow_.data() + static_cast<std::size_t>(slot[kHead] | static_cast<std::uint64_t>(slot[kHead + 1]) << 32);
    e.replacement = e.pattern + e.patternSize;
    return e;
  }

 private:
  EntryTable() = default;

  static constexpr std::size_t kHead = 4;
  static constexpr std::size_t kInline = 12;
  struct alignas(64) Slot {
    Symbol symbols[kHead + kInline] = {};
  };

  IndexArray<Slot> slots_;
  IndexArray<Symbol> overflow_;
};

}  // namespace teochew::engine
