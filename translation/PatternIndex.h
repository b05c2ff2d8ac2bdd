#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "Entry.h"

namespace teochew {

// All the patterns of one list of entries in one Aho-Corasick automaton, built once per
// translation: one left-to-right pass over a text tells which entries occur in it.
//
// The automaton reads a text either character by character (every text it meets must then be
// well-formed UTF-8, and so must every pattern) or byte by byte (for anything else). Its
// alphabet is the set of characters (bytes) found in the patterns; everything else is a
// "separator": no pattern contains one, so no match can ever include or cross one.
class PatternIndex {
 public:
  enum class Unit { Utf8Character, Byte };

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Indexes the pattern (pname) of every entry; entries with an empty pattern are left out,
  // they never match. Entry numbers are positions in `entries`.
  PatternIndex(const std::vector<Entry>& entries, Unit unit);

  Unit unit() const { return unit_; }

  // For every occurrence of a pattern inside text[begin, end) (searched as if the text began
  // at `begin`), appends to `found` the smallest entry number >= `from` that has this pattern,
  // if there is one. The same number can be appended more than once.
  void CollectOccurring(std::string_view text, std::size_t begin, std::size_t end,
                        std::size_t from, std::vector<std::uint32_t>& found) const;

  // The same for at least every occurrence that overlaps text[begin, end), or, when that range
  // is empty, that holds units on both sides of `begin`: after a replacement, the occurrences
  // that may be new. Nearby occurrences may be reported as well.
  void CollectAround(std::string_view text, std::size_t begin, std::size_t end, std::size_t from,
                     std::vector<std::uint32_t>& found) const;

  // The first position at or after `from` where a separator starts (text.size() when none).
  std::size_t SeparatorAt(std::string_view text, std::size_t from) const;
  // The first position at or after `from` where a character of some pattern starts.
  std::size_t PatternCharacterAt(std::string_view text, std::size_t from) const;

  bool Empty() const { return nodeCount_ <= 1; }

 private:
  struct EdgeSlot {
    std::uint64_t key;  // node << 32 | symbol; kFreeKey when the slot is free
    std::int32_t child;
  };
  static constexpr std::uint64_t kFreeKey = std::numeric_limits<std::uint64_t>::max();

  std::int32_t Symbol(std::uint32_t codePoint) const {
    const std::int32_t block = blockOf_[codePoint >> 8];
    return block < 0 ? -1 : symbols_[static_cast<std::size_t>(block) * 256 + (codePoint & 255)];
  }
  std::int32_t AddSymbol(std::uint32_t codePoint);

  std::int32_t Child(std::int32_t node, std::int32_t symbol) const;
  void AddChild(std::int32_t node, std::int32_t symbol, std::int32_t child);

  template <class Decoder>
  void CollectIn(std::string_view text, std::size_t begin, std::size_t end, std::size_t from,
                 std::vector<std::uint32_t>& found) const;
  template <class Decoder>
  void CollectAroundIn(std::string_view text, std::size_t begin, std::size_t end, std::size_t from,
                       std::vector<std::uint32_t>& found) const;
  // Moves `count` units back from `at`, or forward, stopping at the ends of the text.
  std::size_t UnitsBack(std::string_view text, std::size_t at, std::size_t count) const;
  std::size_t UnitsForward(std::string_view text, std::size_t at, std::size_t count) const;
  void AddPair(std::int32_t first, std::int32_t second);
  bool HasPair(std::int32_t first, std::int32_t second) const;
  void Report(const std::uint32_t* first, const std::uint32_t* last, std::size_t from,
              std::vector<std::uint32_t>& found) const {
    if (*first >= from)
      found.push_back(*first);
    else if (last[-1] >= from)
      found.push_back(*std::lower_bound(first, last, from));
  }

  template <class Decoder>
  std::size_t Scan(std::string_view text, std::size_t from, bool wantSeparator) const;

  Unit unit_;
  std::size_t nodeCount_ = 1;

  // Code point (or byte) -> symbol number, -1 for a separator: a table of 256-entry blocks.
  std::vector<std::int32_t> blockOf_;
  std::vector<std::int32_t> symbols_;
  std::int32_t symbolCount_ = 0;

  // Goto function: the root's as a dense array over symbols (0 = stay at the root), every
  // other node's in an open-addressing hash table.
  std::vector<std::int32_t> rootNext_;
  std::vector<EdgeSlot> edges_;
  std::uint64_t edgeMask_ = 0;
  int edgeShift_ = 64;

  // What a scan needs of a node, together in one place.
  struct Node {
    std::int32_t fail;
    // The deepest node on this node's suffix chain (itself included) that ends a pattern, 0 if
    // none; nextOut the same for its proper suffixes.
    std::int32_t out;
    std::int32_t nextOut;
    // Entry numbers of the pattern ending here, ascending: ends_[endsBegin, endsEnd).
    std::uint32_t endsBegin;
    std::uint32_t endsEnd;
  };
  // A filter over the pairs of neighbouring units in patterns (a bit per hash value, so a pair
  // that is in no pattern may still pass, rarely): a longer pattern can only appear where all
  // of its pairs do. Small enough to stay in the cache.
  std::vector<std::uint64_t> pairBits_;
  int pairShift_ = 64;
  bool anyPair_ = false;

  // The entries of one-unit patterns per symbol, ascending: singleEnds_[singleBegin_[s],
  // singleBegin_[s + 1]); kept apart from the trie because they are looked up all the time.
  std::vector<std::uint32_t> singleBegin_;
  std::vector<std::uint32_t> singleEnds_;

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> ends_;
  std::size_t longest_ = 0;
};

}  // namespace teochew
