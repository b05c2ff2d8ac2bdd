/*
 * Turns each entry's pattern and replacement into symbols through the index and packs them into
 * one slot per entry. The slot's first four symbols hold the two sizes in symbols and in bytes.
 * When pattern and replacement together take at most kInline symbols they follow inline; otherwise
 * two symbols hold their offset into `overflow_`. Image hands out the slots and the overflow as
 * two arrays, and FromImage views such arrays in place and checks every slot against the index
 * before any Symbols call relies on it.
 */
#include "EntryTable.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "LargeBuffer.h"
#include "Utf8.h"

namespace teochew::engine {

EntryTable::EntryTable(PatternIndex& index, const std::vector<Entry>& entries) {
  ReserveLarge(slots_.Vector(), entries.size());
  slots_.resize(entries.size());
  std::vector<Symbol> symbols;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    symbols.clear();
    index.AppendSymbols(e.pname, symbols);
    const std::size_t patternSize = symbols.size();
    // The replacement is appended after the pattern in the same vector, so patternSize splits them
    // and Symbols() finds the replacement right after the pattern.
    index.AppendSymbols(e.cname, symbols);
    Symbol* slot = slots_[i].symbols;
    slot[0] = static_cast<Symbol>(patternSize);
    slot[1] = static_cast<Symbol>(symbols.size() - patternSize);
    slot[2] = static_cast<Symbol>(e.pname.size());
    slot[3] = static_cast<Symbol>(e.cname.size());
    // Each size is read back after its cast to Symbol; a size too large for a Symbol comes back
    // different, and the entry is refused.
    if (slot[0] != patternSize || slot[1] != symbols.size() - patternSize || slot[2] != e.pname.size() ||
        slot[3] != e.cname.size())
      throw std::length_error("a dictionary entry is longer than 4 GiB");
    // The limit counts both wordings together: a 5-symbol pattern with an 8-symbol replacement
    // makes 13 and goes to the overflow.
    if (symbols.size() <= kInline) {
      std::copy(symbols.begin(), symbols.end(), slot + kHead);
    } else {
      // The overflow offset is split into its low and high 32 bits, which Symbols() joins again.
      slot[kHead] = static_cast<Symbol>(overflow_.size());
      slot[kHead + 1] = static_cast<Symbol>(static_cast<std::uint64_t>(overflow_.size()) >> 32);
      overflow_.append(symbols.begin(), symbols.end());
    }
  }
}

IndexImage EntryTable::Image() const {
  IndexImage image;
  image.arrays = {ImageArray::Of(slots_.data(), slots_.size()), ImageArray::Of(overflow_.data(), overflow_.size())};
  return image;
}

std::size_t EntryTable::EntriesOf(const IndexImage& image) {
  // Reads the slot count before any check, so a damaged image may still report a number here.
  return image.arrays.empty() ? 0 : image.arrays[0].count;
}

// Every slot's symbols lie inside the table, stand for characters of the index, and have the
// sizes in bytes that the slot gives; every entry the index names has a pattern.
EntryTable EntryTable::FromImage(const IndexImage& image, const PatternIndex& index) {
  const auto damaged = [](const char* what) { throw std::invalid_argument(std::string("the entry table ") + what); };
  if (!image.numbers.empty() || image.arrays.size() != 2) damaged("has the wrong number of parts");
  if (image.arrays[0].elementSize != sizeof(Slot) || image.arrays[1].elementSize != sizeof(Symbol))
    damaged("has parts of the wrong size");
  EntryTable table;
  table.slots_ = IndexArray<Slot>::View(static_cast<const Slot*>(image.arrays[0].data), image.arrays[0].count);
  table.overflow_ = IndexArray<Symbol>::View(static_cast<const Symbol*>(image.arrays[1].data), image.arrays[1].count);
  // The size in bytes of each symbol's character, then of every slot's wordings.
  const bool bytes = index.unit() == PatternIndex::Unit::Byte;
  std::vector<std::uint8_t> width(index.SymbolCount());
  for (std::size_t s = 0; s < width.size(); ++s) {
    const std::uint32_t c = index.CodePoint(static_cast<Symbol>(s));
    char utf8[4];
    // In byte units each symbol is one byte; otherwise it is the UTF-8 length of its code point.
    width[s] = bytes ? 1 : static_cast<std::uint8_t>(PutUtf8(utf8, c) - utf8);
  }
  const auto sizeOf = [&](const Symbol* symbols, std::size_t count) {
    std::size_t size = 0, outside = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // A symbol beyond the index is counted instead of being used to index `width`, so no read
      // goes out of range.
      const bool inside = symbols[i] < width.size();
      outside += !inside;
      size += inside ? width[symbols[i]] : 0;
    }
    if (outside != 0) damaged("holds a symbol that the index does not have");
    return size;
  };
  // Read through a const view: the arrays lie where the image is, and are never copied.
  const EntryTable& read = table;
  std::vector<std::uint8_t> hasPattern(read.slots_.size());
  for (std::size_t entry = 0; entry < read.slots_.size(); ++entry) {
    const Symbol* slot = read.slots_[entry].symbols;
    hasPattern[entry] = slot[0] != 0;
    const std::uint64_t count = std::uint64_t{slot[0]} + slot[1];
    if (count > kInline) {
      const std::uint64_t at = slot[kHead] | static_cast<std::uint64_t>(slot[kHead + 1]) << 32;
      // Comparing against `size - at` after checking `at` keeps `at + count` from overflowing.
      if (at > table.overflow_.size() || count > table.overflow_.size() - at) damaged("points outside itself");
    }
    const EntrySymbols e = read.Symbols(entry);
    if (sizeOf(e.pattern, e.patternSize) != e.patternBytes || sizeOf(e.replacement, e.replacementSize) != e.replacementBytes)
      damaged("gives a wrong size");
  }
  if (!index.AllEntries([&](std::uint32_t e) { return e < hasPattern.size() && hasPattern[e] != 0; }))
    damaged("does not match the index");
  return table;
}

}  // namespace teochew::engine
