#include "EntryTable.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "LargeBuffer.h"

namespace teochew::engine {

EntryTable::EntryTable(PatternIndex& index, const std::vector<Entry>& entries) {
  ReserveLarge(slots_, entries.size());
  slots_.resize(entries.size());
  std::vector<Symbol> symbols;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.pname.empty()) continue;
    symbols.clear();
    index.AppendSymbols(e.pname, symbols);
    const std::size_t patternSize = symbols.size();
    index.AppendSymbols(e.cname, symbols);
    Symbol* slot = slots_[i].symbols;
    slot[0] = static_cast<Symbol>(patternSize);
    slot[1] = static_cast<Symbol>(symbols.size() - patternSize);
    slot[2] = static_cast<Symbol>(e.pname.size());
    slot[3] = static_cast<Symbol>(e.cname.size());
    if (slot[0] != patternSize || slot[1] != symbols.size() - patternSize || slot[2] != e.pname.size() ||
        slot[3] != e.cname.size())
      throw std::length_error("a dictionary entry is longer than 4 GiB");
    if (symbols.size() <= kInline) {
      std::copy(symbols.begin(), symbols.end(), slot + kHead);
    } else {
      slot[kHead] = static_cast<Symbol>(overflow_.size());
      slot[kHead + 1] = static_cast<Symbol>(static_cast<std::uint64_t>(overflow_.size()) >> 32);
      overflow_.insert(overflow_.end(), symbols.begin(), symbols.end());
    }
  }
}

}  // namespace teochew::engine
