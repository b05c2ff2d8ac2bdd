#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Entry.h"
#include "IndexArray.h"
#include "IndexImage.h"

namespace teochew {

// All the patterns of one list of entries in one trie, built once per translation, with a table
// of the one-symbol patterns and a filter of the pairs of neighbours in patterns: one pass over
// a text tells which entries occur in it, walking the trie only where a pair may start one.
//
// Texts are read either character by character (every text must then be well-formed UTF-8, and
// so must every pattern and replacement) or byte by byte (for anything else), and are handled
// as arrays of symbols, one per unit. The symbols of the characters (bytes) found in patterns
// come first; every other unit is a "separator": no pattern contains one, so no match can ever
// include or cross one.
class PatternIndex {
 public:
  enum class Unit { Utf8Character, Byte };
  using Symbol = std::uint32_t;

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Indexes the pattern (pname) of every entry that can change a text: those with an empty
  // pattern never match, and those whose replacement is the pattern itself leave every text as
  // it was; both are left out. Entry numbers are positions in `entries`.
  PatternIndex(const std::vector<Entry>& entries, Unit unit);

  // The index's numbers and arrays, to be kept (in a compiled dictionary) and read again with
  // FromImage, which reads the arrays where they lie, without copying them: they must stay
  // there for as long as the index is used. FromImage checks everything a lookup relies on, so
  // that an image damaged anywhere cannot make one read outside the arrays or run for ever;
  // std::invalid_argument says what is wrong. `entries`: how many entries the numbers in the
  // index may name.
  IndexImage Image() const;
  static PatternIndex FromImage(const IndexImage& image, std::size_t entries);
  // Whether every entry number the index holds is accepted by `accept`.
  template <class Accept>
  bool AllEntries(Accept accept) const {
    for (const std::uint32_t e : ends_)
      if (!accept(e)) return false;
    for (const std::uint32_t e : singleEnds_)
      if (!accept(e)) return false;
    for (const EdgeSlot& s : edges_)
      if (s.key != kFreeKey && s.firstEnd != kNoEnd && !accept(s.firstEnd)) return false;
    return true;
  }

  Unit unit() const { return unit_; }

  // Appends the symbols of `text`; a unit seen for the first time becomes a new separator.
  void AppendSymbols(std::string_view text, std::vector<Symbol>& out);
  // The same for a text whose every unit has a symbol already (such as a piece: it holds only
  // characters of patterns); changes nothing, so threads can share the index.
  void AppendKnownSymbols(std::string_view text, std::vector<Symbol>& out) const;
  // Appends the symbols of the characters of patterns in `text` from `from` on, up to the first
  // separator, and gives where that separator starts (text.size() when there is none): a piece's
  // symbols and its end at once.
  std::size_t AppendPieceSymbols(std::string_view text, std::size_t from, std::vector<Symbol>& out) const;
  // Appends the text that the symbols stand for.
  void AppendText(const Symbol* symbols, std::size_t count, std::string& out) const;

  // For every occurrence of a pattern inside symbols[begin, end) (searched as if the text
  // began at `begin`), appends to `found` the smallest entry number >= `from` that has this
  // pattern, if there is one. The same number can be appended more than once.
  void CollectOccurring(const Symbol* symbols, std::size_t begin, std::size_t end, std::size_t from,
                        std::vector<std::uint32_t>& found) const;

  // The same for at least every occurrence that overlaps symbols[begin, end), or, when that
  // range is empty, that holds symbols on both sides of `begin`: after a replacement, the
  // occurrences that may be new. Nearby occurrences may be reported as well.
  void CollectAround(const Symbol* symbols, std::size_t size, std::size_t begin, std::size_t end,
                     std::size_t from, std::vector<std::uint32_t>& found) const;

  // Positions in bytes: the first at or after `from` where a separator starts (text.size()
  // when none), and the first where a character of some pattern starts.
  std::size_t SeparatorAt(std::string_view text, std::size_t from) const;
  std::size_t PatternCharacterAt(std::string_view text, std::size_t from) const;
  // Where the last stretch of separators in text[from, end) starts (from itself when that
  // stretch began before it), kNone when there is none; read backwards from the text's end, so
  // that it costs the length of the text after that stretch only.
  std::size_t LastSeparatorsAt(std::string_view text, std::size_t from) const;

  // Starts fetching what MayNeighbour(first, second) will read, for symbols of patterns.
  void PrefetchPair(Symbol first, Symbol second) const {
    __builtin_prefetch(&pairBits_[PairWord(Key(first, second))]);
  }
  // Whether some pattern may hold symbols `first` and `second` side by side (seldom true when
  // none does); a quick look before PairUsedBetween.
  bool MayNeighbour(Symbol first, Symbol second) const {
    return first < patternSymbols_ && second < patternSymbols_ && HasPair(first, second);
  }

  // Whether some entry numbered from `from` up to (not including) `to` may have a pattern that
  // holds symbols `first` and `second` next to each other: false only when none does (a pair
  // whose first and last such entries lie on both sides of the range counts as used in it).
  bool PairUsedBetween(Symbol first, Symbol second, std::uint64_t from, std::uint64_t to) const {
    if (!MayNeighbour(first, second)) return false;
    const std::uint64_t key = Key(first, second);
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & edgeMask_) {
      const PairSlot& s = pairEntries_[slot];
      if (s.key == key) return s.firstEntry < to && s.lastEntry >= from;
      if (s.key == kFreeKey) return false;
    }
  }

  // Symbols below this one stand for characters (bytes) of patterns.
  Symbol PatternSymbols() const { return patternSymbols_; }
  // Every symbol is below this one.
  std::size_t SymbolCount() const { return codePoints_.size(); }
  // The character (byte) that `symbol` stands for.
  std::uint32_t CodePoint(Symbol symbol) const { return codePoints_[symbol]; }
  // The longest pattern, in symbols.
  std::size_t LongestPattern() const { return longest_; }

 private:
  // An edge of the trie, with what a walk reports at its child, so that a step reads one slot:
  // the smallest entry number of the patterns that end at the child (kNoEnd: none), and in the
  // child's number, whether more patterns end there (then all their numbers are in nodes_ and
  // ends_).
  struct EdgeSlot {
    std::uint64_t key;  // node << 32 | symbol; kFreeKey when the slot is free
    std::int32_t child;
    std::uint32_t firstEnd;
  };
  static constexpr std::uint32_t kNoEnd = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::int32_t kMoreEnds = std::numeric_limits<std::int32_t>::min();
  static constexpr std::uint64_t kFreeKey = std::numeric_limits<std::uint64_t>::max();

  // Code point (or byte) -> symbol, -1 for one never seen.
  std::int32_t Find(std::uint32_t codePoint) const {
    const std::int32_t block = blockOf_[codePoint >> 8];
    return block < 0 ? -1 : symbols_[static_cast<std::size_t>(block) * 256 + (codePoint & 255)];
  }
  bool InPatterns(std::uint32_t codePoint) const {
    const std::int32_t symbol = Find(codePoint);
    return symbol >= 0 && static_cast<Symbol>(symbol) < patternSymbols_;
  }
  Symbol AddSymbol(std::uint32_t codePoint);

  const EdgeSlot* Edge(std::int32_t node, Symbol symbol) const;
  // Returns the child's slot in edges_ (kNone for a child of the root).
  std::size_t AddChild(std::int32_t node, Symbol symbol, std::int32_t child);
  void AddPair(Symbol first, Symbol second, std::uint32_t entry);
  // Two numbers as one key of the tables below: a node and a symbol, or a pair of symbols.
  static std::uint64_t Key(std::uint32_t high, std::uint32_t low) {
    return static_cast<std::uint64_t>(high) << 32 | low;
  }
  static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ull;
  // Where the search for `key` starts in edges_ and in pairEntries_ (linear probing).
  std::size_t SlotOf(std::uint64_t key) const { return static_cast<std::size_t>((key * kSpread) >> edgeShift_); }
  // The filter's word for a pair, and the three bits the pair sets in it.
  std::size_t PairWord(std::uint64_t key) const { return static_cast<std::size_t>((key * kSpread) >> pairShift_); }
  static std::uint64_t PairBits(std::uint64_t key) {
    const std::uint64_t g = key * 0xD6E8FEB86659FD93ull;
    return std::uint64_t{1} << (g >> 58) | std::uint64_t{1} << ((g >> 52) & 63) | std::uint64_t{1} << ((g >> 46) & 63);
  }
  bool HasPair(Symbol first, Symbol second) const {
    const std::uint64_t key = Key(first, second);
    const std::uint64_t bits = PairBits(key);
    return (pairBits_[PairWord(key)] & bits) == bits;
  }
  void Report(const std::uint32_t* first, const std::uint32_t* last, std::size_t from,
              std::vector<std::uint32_t>& found) const {
    if (*first >= from)
      found.push_back(*first);
    else if (last[-1] >= from)
      found.push_back(*std::lower_bound(first, last, from));
  }

  template <class Decoder>
  void AppendSymbolsAs(std::string_view text, std::vector<Symbol>& out);
  template <class Decoder>
  std::size_t AppendPieceSymbolsAs(std::string_view text, std::size_t from, std::vector<Symbol>& out) const;
  template <class Decoder>
  std::size_t Scan(std::string_view text, std::size_t from, bool wantSeparator) const;
  template <class Decoder>
  std::size_t ScanBack(std::string_view text, std::size_t from) const;

  explicit PatternIndex(Unit unit) : unit_(unit) {}
  void Check(std::size_t entries) const;

  Unit unit_;
  std::size_t nodeCount_ = 1;

  // Code point (or byte) -> symbol: a table of 256-entry blocks; and back.
  IndexArray<std::int32_t> blockOf_;
  IndexArray<std::int32_t> symbols_;
  IndexArray<std::uint32_t> codePoints_;
  Symbol patternSymbols_ = 0;  // symbols below this occur in patterns

  // Children: the root's as a dense array over pattern symbols (0 = none), every other node's
  // in an open-addressing hash table.
  IndexArray<std::int32_t> rootNext_;
  IndexArray<EdgeSlot> edges_;
  std::uint64_t edgeMask_ = 0;
  int edgeShift_ = 64;

  // A filter over the pairs of neighbouring symbols in patterns (three bits of one word per pair,
  // so a pair that is in no pattern may still pass, rarely): a longer pattern can only appear
  // where all of its pairs do. Small enough to stay in the cache.
  IndexArray<std::uint64_t> pairBits_;
  int pairShift_ = 64;
  bool anyPair_ = false;
  // Every pair of neighbouring symbols in patterns, with the first and the last entry whose
  // pattern holds it; sized as edges_.
  struct PairSlot {
    std::uint64_t key;  // first << 32 | second; kFreeKey when the slot is free
    std::uint32_t firstEntry;
    std::uint32_t lastEntry;
  };
  IndexArray<PairSlot> pairEntries_;
  std::size_t longest_ = 0;  // in symbols

  // The entries of one-symbol patterns per symbol, ascending: singleEnds_[singleBegin_[s],
  // singleBegin_[s + 1]); kept apart from the trie because they are looked up all the time.
  IndexArray<std::uint32_t> singleBegin_;
  IndexArray<std::uint32_t> singleEnds_;

  struct Node {
    // Entry numbers of the pattern ending here, ascending: ends_[endsBegin, endsEnd).
    std::uint32_t endsBegin;
    std::uint32_t endsEnd;
  };
  IndexArray<Node> nodes_;
  IndexArray<std::uint32_t> ends_;
};

}  // namespace teochew
