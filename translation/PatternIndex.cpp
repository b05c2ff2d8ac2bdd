/*
 * Builds, stores and checks the index that finds each entry's pattern in a text of symbols.
 * Characters (or bytes) become dense symbols through a two-level table of 256-wide blocks, with
 * pattern characters numbered first; patterns go into a trie whose root steps lie in an array and
 * whose deeper steps lie in a linear-probing hash table, beside a filter and a table of
 * neighbouring symbol pairs. The constructor fills all of it in one pass over the entries; Image
 * exposes the arrays for a compiled dictionary, and FromImage reads them back as views, validated
 * by Check before any lookup. The collect functions then report entry numbers of patterns found,
 * and the scan functions cut text at separators.
 */
#include "PatternIndex.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "LargeBuffer.h"
#include "Utf8.h"

namespace teochew {

namespace {

// Reads one character of well-formed UTF-8 (checked by whoever chose this unit).
struct Utf8Decoder {
  // Advances `p` past one character and gives its code point; the bytes must already be checked.
  static std::uint32_t Next(const unsigned char*& p) { return DecodeNextCharacter(p); }
  // Where the character that ends before `at` starts, no earlier than `floor`.
  static std::size_t StartBefore(const unsigned char* text, std::size_t at, std::size_t floor) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, never below `floor`; `at`
    // must be above zero.
    std::size_t start = at - 1;
    while (start > floor && (text[start] & 0xC0) == 0x80) --start;
    return start;
  }
};

// With Unit::Byte every byte is its own character, so a step back is always one byte.
struct ByteDecoder {
  static std::uint32_t Next(const unsigned char*& p) { return *p++; }
  static std::size_t StartBefore(const unsigned char*, std::size_t at, std::size_t) { return at - 1; }
};

// One block per 256 code points over the whole Unicode range, 0x110000 >> 8 = 4352 blocks, so any
// decoded code point has a slot in blockOf_.
constexpr std::size_t kBlocks = 0x110000 >> 8;

// Whether applying the entry can change some text.
bool Changes(const Entry& e) { return !e.pname.empty() && e.pname != e.cname; }

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

// Gives a code point its symbol, numbering new ones in the order first seen. blockOf_ maps the
// high bits to a block of symbols_, allocated 256 slots at a time on first use; for U+4E2D that is
// block 0x4E, slot 0x2D. Symbols are never renumbered, so those taken by patterns during
// construction stay below any added later from a text.
PatternIndex::Symbol PatternIndex::AddSymbol(std::uint32_t codePoint) {
  std::int32_t& block = blockOf_[codePoint >> 8];
  if (block < 0) {
    block = static_cast<std::int32_t>(symbols_.size() / 256);
    symbols_.resize(symbols_.size() + 256, -1);
  }
  std::int32_t& symbol = symbols_[static_cast<std::size_t>(block) * 256 + (codePoint & 255)];
  if (symbol < 0) {
    symbol = static_cast<std::int32_t>(codePoints_.size());
    codePoints_.push_back(codePoint);
  }
  return static_cast<Symbol>(symbol);
}

// The edge from `node` (not the root) for `symbol`, nullptr when there is none.
const PatternIndex::EdgeSlot* PatternIndex::Edge(std::int32_t node, Symbol symbol) const {
  const std::uint64_t key = Key(static_cast<std::uint32_t>(node), symbol);
  // Linear probing wraps with the mask; it ends only because the table always keeps a free slot,
  // which the constructor's sizing and Check both ensure.
  for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & edgeMask_) {
    const EdgeSlot& s = edges_[slot];
    if (s.key == key) return &s;
    if (s.key == kFreeKey) return nullptr;
  }
}

std::size_t PatternIndex::AddChild(std::int32_t node, Symbol symbol, std::int32_t child) {
  // Steps from the root live in rootNext_, indexed by symbol, and have no slot: kNone tells
  // addPattern that no edge holds the pattern's end.
  if (node == 0) {
    rootNext_[static_cast<std::size_t>(symbol)] = child;
    return kNone;
  }
  // Only edges that Edge did not find are added, so the first free slot on the probe path is taken
  // without comparing keys.
  const std::uint64_t key = Key(static_cast<std::uint32_t>(node), symbol);
  std::size_t slot = SlotOf(key);
  while (edges_[slot].key != kFreeKey) slot = (slot + 1) & edgeMask_;
  edges_[slot] = {key, child, kNoEnd};
  return slot;
}

PatternIndex::PatternIndex(const std::vector<Entry>& entries, Unit unit)
    : unit_(unit), blockOf_(kBlocks, -1) {
  // Every edge below the root comes from one character of a pattern after its first, so that
  // count bounds the hash table, kept at most three quarters full.
  std::size_t deepEdges = 0;
  for (const Entry& e : entries) {
    if (!Changes(e)) continue;
    // Counted in characters for the UTF-8 unit, since each character is one symbol and one trie
    // step; a one-character pattern adds no deep edge.
    std::size_t characters = e.pname.size();
    if (unit_ == Unit::Utf8Character)
      characters = CountCharacters(e.pname);
    deepEdges += characters - 1;
  }
  // Capacity is at least four thirds of the deep edges, keeping the load at most three quarters,
  // and a power of two so a mask picks the slot: 100 deep edges give 100 + 33 = 133, rounded to
  // 256.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, deepEdges + deepEdges / 3));
  ReserveLarge(edges_.Vector(), capacity);
  edges_.assign(capacity, EdgeSlot{kFreeKey, 0, kNoEnd});
  edgeMask_ = capacity - 1;
  // 64 minus the table's bit count: 256 slots give 56.
  edgeShift_ = 64 - std::countr_zero(capacity);
  // The pair filter takes about one 64-bit word per two deep edges, at least two and a power of
  // two: 100 edges give 50, rounded to 64 words.
  const std::size_t pairWords = std::bit_ceil(std::max<std::size_t>(2, deepEdges / 2));
  pairBits_.assign(pairWords, 0);
  pairShift_ = 64 - std::countr_zero(pairWords);
  ReserveLarge(pairEntries_.Vector(), capacity);
  // Each pair comes from one deep character, so pairs are no more than deep edges and share the
  // edge table's capacity and mask. firstEntry starts at the largest value and lastEntry at 0 so
  // that AddPair's min and max take the first entry as it is.
  pairEntries_.assign(capacity, PairSlot{kFreeKey, std::numeric_limits<std::uint32_t>::max(), 0});

  // The trie; symbolOf[node] is the last symbol of the path to it. The patterns come in the
  // order of their entries, so the first to end at a node is the smallest.
  std::vector<Symbol> symbolOf{0};
  // The node where each entry's pattern ends; 0 (the root) for entries left out, which the
  // counting sort below skips.
  std::vector<std::int32_t> endNode(entries.size(), 0);
  auto addPattern = [&](std::string_view pattern, std::uint32_t entry, auto decoder) {
    using Decoder = decltype(decoder);
    const unsigned char* p = Bytes(pattern);
    const unsigned char* end = p + pattern.size();
    std::int32_t node = 0;
    std::size_t length = 0;
    std::size_t edge = kNone;  // the slot of the edge to `node`
    while (p < end) {
      const Symbol symbol = AddSymbol(Decoder::Next(p));
      // A symbol numbered just now is one past the last, so rootNext_ grows with the pattern
      // symbols and ends exactly patternSymbols_ long, 0 meaning no child.
      if (symbol == rootNext_.size()) rootNext_.push_back(0);
      // Records each pair of neighbouring symbols in the pattern: the symbol of the node reached
      // so far and the new one.
      if (length > 0) AddPair(symbolOf[static_cast<std::size_t>(node)], symbol, entry);
      ++length;
      std::int32_t child = 0;
      if (node == 0) {
        child = rootNext_[static_cast<std::size_t>(symbol)];  // `edge` is still kNone
      } else if (const EdgeSlot* known = Edge(node, symbol); known != nullptr) {
        // The kMoreEnds bit only marks that more patterns end at the child, so it is cleared to
        // get the node number.
        child = known->child & ~kMoreEnds;
        edge = static_cast<std::size_t>(known - edges_.data());
      }
      // Child 0 means no step yet, since node 0 is the root and never a child; a new node's number
      // is its place in symbolOf.
      if (child == 0) {
        child = static_cast<std::int32_t>(symbolOf.size());
        symbolOf.push_back(symbol);
        edge = AddChild(node, symbol, child);
      }
      node = child;
    }
    // Only a pattern of two or more symbols ends on an edge; one-symbol patterns are found through
    // singleEnds_. The first entry to end here is kept in firstEnd, the smallest since entries
    // come in order, and any later one only sets kMoreEnds, leaving the full list to nodes_ and
    // ends_.
    if (edge != kNone) {
      EdgeSlot& last = edges_[edge];
      if (last.firstEnd == kNoEnd)
        last.firstEnd = entry;
      else
        last.child |= kMoreEnds;
    }
    // longest_ counts symbols, which CollectAround uses to widen its range.
    longest_ = std::max(longest_, length);
    return node;
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Text& pattern = entries[i].pname;
    if (!Changes(entries[i])) continue;
    const auto entry = static_cast<std::uint32_t>(i);
    endNode[i] = unit_ == Unit::Utf8Character ? addPattern(pattern, entry, Utf8Decoder{})
                                             : addPattern(pattern, entry, ByteDecoder{});
  }
  nodeCount_ = symbolOf.size();
  // Every symbol so far comes from a pattern; any symbol added later from a text is at least this
  // number and is a separator.
  patternSymbols_ = static_cast<Symbol>(codePoints_.size());

  // Entry numbers per end node, ascending (a counting sort over nodes).
  nodes_.assign(nodeCount_, Node{0, 0});
  // Shifted by one so that after the prefix sums count[v] is where node v's entries start: two
  // entries ending at node 5 and one at node 2 give node 2 the range [0,1) and node 5 [1,3),
  // filled in ascending entry order because i rises.
  std::vector<std::uint32_t> count(nodeCount_ + 1, 0);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (endNode[i] != 0) ++count[static_cast<std::size_t>(endNode[i]) + 1];
  for (std::size_t v = 0; v < nodeCount_; ++v) {
    count[v + 1] += count[v];
    nodes_[v].endsBegin = nodes_[v].endsEnd = count[v];
  }
  ends_.resize(count[nodeCount_]);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (endNode[i] != 0) ends_[nodes_[static_cast<std::size_t>(endNode[i])].endsEnd++] = static_cast<std::uint32_t>(i);

  // For each pattern symbol, the entries whose pattern is just that symbol, copied from its root
  // child's range. A symbol that never starts a pattern has rootNext_ 0, and the root's range is
  // empty since no entry ends there.
  singleBegin_.assign(static_cast<std::size_t>(patternSymbols_) + 1, 0);
  for (std::size_t symbol = 0; symbol < static_cast<std::size_t>(patternSymbols_); ++symbol) {
    const Node& node = nodes_[static_cast<std::size_t>(rootNext_[symbol])];
    singleEnds_.append(ends_.begin() + node.endsBegin, ends_.begin() + node.endsEnd);
    singleBegin_[symbol + 1] = static_cast<std::uint32_t>(singleEnds_.size());
  }
}

namespace {

// The places of arrays and numbers in an IndexImage, written by Image and read by FromImage in
// this order; kIndexArrays and kIndexNumbers are their counts.
enum IndexArrays { kBlockOf, kSymbols, kCodePoints, kRootNext, kEdges, kPairBits, kPairEntries, kSingleBegin,
                   kSingleEnds, kNodes, kEnds, kIndexArrays };
enum IndexNumbers { kUnit, kNodeCount, kPatternSymbols, kLongest, kAnyPair, kIndexNumbers };

[[noreturn]] void Damaged(const std::string& what) { throw std::invalid_argument(what); }

template <class T>
IndexArray<T> ViewOf(const IndexImage& image, std::size_t k, const char* name) {
  const ImageArray& a = image.arrays[k];
  // Only the element size is compared with the type; the counts are checked against each other in
  // FromImage and Check.
  if (a.elementSize != sizeof(T)) Damaged(std::string("the index's ") + name + " have the wrong size");
  return IndexArray<T>::View(static_cast<const T*>(a.data), a.count);
}

bool PowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

// Points at this index's own arrays without copying, so the image is valid only while the index
// lives unchanged.
IndexImage PatternIndex::Image() const {
  IndexImage image;
  image.numbers.resize(kIndexNumbers);
  // The unit is stored as 0 for UTF-8 characters and 1 for bytes; FromImage rejects any other
  // number.
  image.numbers[kUnit] = unit_ == Unit::Utf8Character ? 0 : 1;
  image.numbers[kNodeCount] = nodeCount_;
  image.numbers[kPatternSymbols] = patternSymbols_;
  image.numbers[kLongest] = longest_;
  image.numbers[kAnyPair] = anyPair_ ? 1 : 0;
  image.arrays.resize(kIndexArrays);
  image.arrays[kBlockOf] = ImageArray::Of(blockOf_.data(), blockOf_.size());
  image.arrays[kSymbols] = ImageArray::Of(symbols_.data(), symbols_.size());
  image.arrays[kCodePoints] = ImageArray::Of(codePoints_.data(), codePoints_.size());
  image.arrays[kRootNext] = ImageArray::Of(rootNext_.data(), rootNext_.size());
  image.arrays[kEdges] = ImageArray::Of(edges_.data(), edges_.size());
  image.arrays[kPairBits] = ImageArray::Of(pairBits_.data(), pairBits_.size());
  image.arrays[kPairEntries] = ImageArray::Of(pairEntries_.data(), pairEntries_.size());
  image.arrays[kSingleBegin] = ImageArray::Of(singleBegin_.data(), singleBegin_.size());
  image.arrays[kSingleEnds] = ImageArray::Of(singleEnds_.data(), singleEnds_.size());
  image.arrays[kNodes] = ImageArray::Of(nodes_.data(), nodes_.size());
  image.arrays[kEnds] = ImageArray::Of(ends_.data(), ends_.size());
  return image;
}

// `entries` is the entry count of the dictionary the image was built from, and every entry number
// in the index must be below it. The index only views the image's memory, which must stay for as
// long as the index, or a copy still viewing it, is used.
PatternIndex PatternIndex::FromImage(const IndexImage& image, std::size_t entries) {
  if (image.numbers.size() != kIndexNumbers || image.arrays.size() != kIndexArrays)
    Damaged("the index has the wrong number of parts");
  const std::vector<std::uint64_t>& n = image.numbers;
  if (n[kUnit] > 1) Damaged("the index's unit is unknown");
  PatternIndex index(n[kUnit] == 0 ? Unit::Utf8Character : Unit::Byte);
  index.blockOf_ = ViewOf<std::int32_t>(image, kBlockOf, "blocks");
  index.symbols_ = ViewOf<std::int32_t>(image, kSymbols, "symbols");
  index.codePoints_ = ViewOf<std::uint32_t>(image, kCodePoints, "characters");
  index.rootNext_ = ViewOf<std::int32_t>(image, kRootNext, "first steps");
  index.edges_ = ViewOf<EdgeSlot>(image, kEdges, "edges");
  index.pairBits_ = ViewOf<std::uint64_t>(image, kPairBits, "pair filter words");
  index.pairEntries_ = ViewOf<PairSlot>(image, kPairEntries, "pairs");
  index.singleBegin_ = ViewOf<std::uint32_t>(image, kSingleBegin, "single-symbol starts");
  index.singleEnds_ = ViewOf<std::uint32_t>(image, kSingleEnds, "single-symbol entries");
  index.nodes_ = ViewOf<Node>(image, kNodes, "nodes");
  index.ends_ = ViewOf<std::uint32_t>(image, kEnds, "node entries");
  // The root always exists, so a node count of 0 cannot be right.
  if (n[kNodeCount] != index.nodes_.size() || n[kNodeCount] == 0) Damaged("the index's node count is wrong");
  if (n[kPatternSymbols] > index.codePoints_.size()) Damaged("the index's pattern symbols are more than its symbols");
  if (n[kAnyPair] > 1) Damaged("the index's pair flag is wrong");
  // A pattern of L symbols needs L nodes below the root, so longest_ must be below the node count,
  // and a trie with any node beyond the root holds a pattern of at least one symbol.
  if (n[kLongest] >= n[kNodeCount] || (n[kNodeCount] > 1 && n[kLongest] == 0)) Damaged("the index's longest pattern is wrong");
  index.nodeCount_ = static_cast<std::size_t>(n[kNodeCount]);
  index.patternSymbols_ = static_cast<Symbol>(n[kPatternSymbols]);
  index.longest_ = static_cast<std::size_t>(n[kLongest]);
  index.anyPair_ = n[kAnyPair] != 0;
  // The masks and shifts assume power-of-two sizes, and AddPair probes pairEntries_ with the edge
  // mask, so both tables must have the same size.
  if (!PowerOfTwo(index.edges_.size()) || index.pairEntries_.size() != index.edges_.size())
    Damaged("the index's hash tables have the wrong size");
  if (!PowerOfTwo(index.pairBits_.size())) Damaged("the index's pair filter has the wrong size");
  index.edgeMask_ = index.edges_.size() - 1;
  index.edgeShift_ = 64 - std::countr_zero(index.edges_.size());
  index.pairShift_ = 64 - std::countr_zero(index.pairBits_.size());
  index.Check(entries);
  return index;
}

// What every lookup relies on: each number that names a place in an array lies inside it, every
// probe of a hash table meets a free slot, and symbols and characters map one to one.
void PatternIndex::Check(std::size_t entries) const {
  // blockOf_ needs one slot per block and symbols_ whole blocks, or Find could read past either.
  if (blockOf_.size() != kBlocks || symbols_.size() % 256 != 0) Damaged("the index's character table has the wrong size");
  const std::size_t blocks = symbols_.size() / 256;
  const std::size_t symbolCount = codePoints_.size();
  for (const std::int32_t b : blockOf_)
    if (b < -1 || (b >= 0 && static_cast<std::size_t>(b) >= blocks)) Damaged("the index's character table is damaged");
  std::size_t mapped = 0;
  for (const std::int32_t v : symbols_) {
    if (v < -1 || (v >= 0 && static_cast<std::size_t>(v) >= symbolCount)) Damaged("the index's character table is damaged");
    mapped += v >= 0;
  }
  // The used slots must equal the symbols, and Find must take each symbol's code point back to it,
  // so the mapping is one to one.
  if (mapped != symbolCount) Damaged("the index's characters do not match its table");
  for (std::size_t s = 0; s < symbolCount; ++s) {
    const std::uint32_t c = codePoints_[s];
    // Byte symbols must fit in a byte; UTF-8 ones must be Unicode scalar values outside the
    // surrogates, so AppendText never gets a code point it cannot write.
    const bool valid = unit_ == Unit::Byte ? c < 256 : c < 0x110000 && (c < 0xD800 || c > 0xDFFF);
    if (!valid || Find(c) != static_cast<std::int32_t>(s)) Damaged("the index's characters do not match its table");
  }
  if (rootNext_.size() != patternSymbols_ || singleBegin_.size() != std::size_t{patternSymbols_} + 1)
    Damaged("the index's first steps have the wrong size");
  for (const std::int32_t child : rootNext_)
    if (child < 0 || static_cast<std::size_t>(child) >= nodeCount_) Damaged("the index's trie is damaged");
  for (std::size_t s = 0; s < patternSymbols_; ++s)
    if (singleBegin_[s] > singleBegin_[s + 1]) Damaged("the index's single-symbol entries are damaged");
  if (singleBegin_[0] != 0 || singleBegin_[patternSymbols_] > singleEnds_.size())
    Damaged("the index's single-symbol entries are damaged");
  for (const Node& node : nodes_)
    if (node.endsBegin > node.endsEnd || node.endsEnd > ends_.size()) Damaged("the index's trie is damaged");
  // Free slots, children and entry numbers of the edges, counted without a branch per slot.
  std::size_t freeEdges = 0, badEdges = 0;
  // A used slot must point at an existing node and name an existing entry, if any; the sums avoid
  // a branch per slot.
  for (const EdgeSlot& e : edges_) {
    const bool used = e.key != kFreeKey;
    const std::size_t child = static_cast<std::uint32_t>(e.child) & ~static_cast<std::uint32_t>(kMoreEnds);
    freeEdges += !used;
    badEdges += used & ((child >= nodeCount_) | (e.firstEnd != kNoEnd && e.firstEnd >= entries));
  }
  // Without a free slot, Edge's probe for a missing key would never end.
  if (freeEdges == 0 || badEdges != 0) Damaged("the index's trie is damaged");
  // A kMoreEnds mark sends CollectOccurring to the node's list of ends, which must then hold
  // entries.
  for (const EdgeSlot& e : edges_) {
    if (e.key == kFreeKey || (e.child & kMoreEnds) == 0) continue;
    const Node& node = nodes_[static_cast<std::uint32_t>(e.child) & ~static_cast<std::uint32_t>(kMoreEnds)];
    if (node.endsBegin == node.endsEnd) Damaged("the index's trie is damaged");
  }
  // AddPair's probe stops only at a free slot or its own key.
  if (std::none_of(pairEntries_.begin(), pairEntries_.end(), [](const PairSlot& p) { return p.key == kFreeKey; }))
    Damaged("the index's pairs are damaged");
  const auto outside = [entries](const IndexArray<std::uint32_t>& numbers) {
    std::size_t bad = 0;
    for (const std::uint32_t e : numbers) bad += e >= entries;
    return bad != 0;
  };
  if (outside(ends_) || outside(singleEnds_)) Damaged("the index names an entry that is not there");
}


void PatternIndex::CollectOccurring(const Symbol* symbols, std::size_t begin, std::size_t end,
                                    std::size_t from, std::vector<std::uint32_t>& found) const {
  // A trie of only its root means no entry changes anything, so nothing can be found.
  if (nodeCount_ <= 1) return;
  // From every position, the patterns that start there: those of one symbol straight from a
  // table, longer ones by walking the trie, which only happens where the first two symbols are
  // a pair found in some pattern (most often they are not, and the filter stays in the cache).
  for (std::size_t i = begin; i < end; ++i) {
    const Symbol symbol = symbols[i];
    // Symbols from patternSymbols_ on are separators and start no pattern.
    if (symbol >= patternSymbols_) continue;
    const std::uint32_t first = singleBegin_[symbol];
    const std::uint32_t last = singleBegin_[symbol + 1];
    if (first != last) Report(singleEnds_.data() + first, singleEnds_.data() + last, from, found);
    // The walk starts only with a next symbol inside the range and a pair the filter cannot rule
    // out; a false positive costs only a failed Edge lookup.
    if (i + 1 == end || !anyPair_ || !MayNeighbour(symbol, symbols[i + 1])) continue;
    std::int32_t node = rootNext_[static_cast<std::size_t>(symbol)];
    if (node == 0) continue;
    for (std::size_t k = i + 1; k < end; ++k) {
      // A separator ends every pattern walk, like a step the trie lacks.
      if (symbols[k] >= patternSymbols_) break;
      const EdgeSlot* edge = Edge(node, symbols[k]);
      if (edge == nullptr) break;
      node = edge->child & ~kMoreEnds;
      // When the smallest entry ending here is at or after `from`, only it is pushed, and kNoEnd
      // is dropped; otherwise, if more entries end here, the node's whole list goes to Report with
      // `from`.
      if (edge->firstEnd >= from) {
        if (edge->firstEnd != kNoEnd) found.push_back(edge->firstEnd);
      } else if ((edge->child & kMoreEnds) != 0) {
        const Node& n = nodes_[static_cast<std::size_t>(node)];
        Report(ends_.data() + n.endsBegin, ends_.data() + n.endsEnd, from, found);
      }
    }
  }
}

// Sets the pair's bits in the filter and widens the smallest and largest entry numbers whose
// pattern holds the pair; a pair met again reuses its slot.
void PatternIndex::AddPair(Symbol first, Symbol second, std::uint32_t entry) {
  const std::uint64_t key = Key(first, second);
  pairBits_[PairWord(key)] |= PairBits(key);
  anyPair_ = true;
  std::size_t slot = SlotOf(key);
  while (pairEntries_[slot].key != kFreeKey && pairEntries_[slot].key != key) slot = (slot + 1) & edgeMask_;
  PairSlot& pair = pairEntries_[slot];
  pair.key = key;
  pair.firstEntry = std::min(pair.firstEntry, entry);
  pair.lastEntry = std::max(pair.lastEntry, entry);
}

// Collects the entries whose pattern could match overlapping [begin, end) of a `size`-symbol text,
// or across the gap at begin when the range is empty.
void PatternIndex::CollectAround(const Symbol* symbols, std::size_t size, std::size_t begin,
                                 std::size_t end, std::size_t from,
                                 std::vector<std::uint32_t>& found) const {
  if (nodeCount_ <= 1) return;
  // Patterns of one symbol: in the range itself.
  for (std::size_t i = begin; i < end; ++i) {
    const Symbol symbol = symbols[i];
    if (symbol >= patternSymbols_) continue;
    const std::uint32_t first = singleBegin_[symbol];
    const std::uint32_t last = singleBegin_[symbol + 1];
    if (first != last) Report(singleEnds_.data() + first, singleEnds_.data() + last, from, found);
  }
  if (!anyPair_) return;
  // Longer patterns hold a pair of neighbours with at least one symbol in the range (or one on
  // each side of an empty range). Where no such pair is in any pattern, none can occur.
  const std::size_t lo = begin > 0 ? begin - 1 : 0;
  // The pairs checked reach one symbol past each end, clamped to the text, so a pattern that only
  // touches the range's border is still seen.
  const std::size_t hi = std::min(size, end + 1);
  bool possible = false;
  for (std::size_t i = lo; i + 1 < hi && !possible; ++i)
    possible = symbols[i] < patternSymbols_ && symbols[i + 1] < patternSymbols_ &&
               HasPair(symbols[i], symbols[i + 1]);
  if (!possible) return;
  // A pattern overlapping the range starts at most longest_ - 1 symbols before it and ends as far
  // after: longest_ 3 and range [10,12) walk positions 8 to 13. longest_ is at least 1 here since
  // the trie has more than its root.
  const std::size_t reach = longest_ - 1;
  CollectOccurring(symbols, begin > reach ? begin - reach : 0, std::min(size, end + reach), from, found);
}

template <class Decoder>
void PatternIndex::AppendSymbolsAs(std::string_view text, std::vector<Symbol>& out) {
  const unsigned char* p = Bytes(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    const std::uint32_t codePoint = Decoder::Next(p);
    const std::int32_t known = Find(codePoint);
    // A character no pattern holds gets a new symbol, at or after patternSymbols_, so the index
    // grows; this is why these functions are not const.
    out.push_back(known >= 0 ? static_cast<Symbol>(known) : AddSymbol(codePoint));
  }
}

void PatternIndex::AppendSymbols(std::string_view text, std::vector<Symbol>& out) {
  if (unit_ == Unit::Utf8Character)
    AppendSymbolsAs<Utf8Decoder>(text, out);
  else
    AppendSymbolsAs<ByteDecoder>(text, out);
}

// Unlike AppendSymbols it adds no symbols: Find's answer is pushed as a Symbol for every
// character.
void PatternIndex::AppendKnownSymbols(std::string_view text, std::vector<Symbol>& out) const {
  const unsigned char* p = Bytes(text);
  const unsigned char* end = p + text.size();
  if (unit_ == Unit::Byte) {
    while (p < end) out.push_back(static_cast<Symbol>(Find(*p++)));
    return;
  }
  while (p < end) out.push_back(static_cast<Symbol>(Find(Utf8Decoder::Next(p))));
}

template <class Decoder>
std::size_t PatternIndex::AppendPieceSymbolsAs(std::string_view text, std::size_t from, std::vector<Symbol>& out) const {
  const unsigned char* begin = Bytes(text);
  const unsigned char* p = begin + from;
  const unsigned char* end = begin + text.size();
  while (p < end) {
    const unsigned char* at = p;
    const std::int32_t symbol = Find(Decoder::Next(p));
    // Stops at the first character that is unknown or a separator and returns its byte offset, or
    // text.size() when none is met; symbols before it are appended.
    if (symbol < 0 || static_cast<Symbol>(symbol) >= patternSymbols_) return static_cast<std::size_t>(at - begin);
    out.push_back(static_cast<Symbol>(symbol));
  }
  return text.size();
}

std::size_t PatternIndex::AppendPieceSymbols(std::string_view text, std::size_t from, std::vector<Symbol>& out) const {
  return unit_ == Unit::Utf8Character ? AppendPieceSymbolsAs<Utf8Decoder>(text, from, out)
                                      : AppendPieceSymbolsAs<ByteDecoder>(text, from, out);
}

void PatternIndex::AppendText(const Symbol* symbols, std::size_t count, std::string& out) const {
  if (unit_ == Unit::Byte) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(codePoints_[symbols[i]]));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    char bytes[4];
    // PutUtf8 writes at most four bytes and gives the end of what it wrote.
    out.append(bytes, static_cast<std::size_t>(PutUtf8(bytes, codePoints_[symbols[i]]) - bytes));
  }
}

template <class Decoder>
std::size_t PatternIndex::Scan(std::string_view text, std::size_t from, bool wantSeparator) const {
  const unsigned char* begin = Bytes(text);
  const unsigned char* p = begin + from;
  const unsigned char* end = begin + text.size();
  while (p < end) {
    const unsigned char* at = p;
    // Stops at the first character whose being a separator matches wantSeparator, giving its byte
    // offset, or text.size().
    if (!InPatterns(Decoder::Next(p)) == wantSeparator) return static_cast<std::size_t>(at - begin);
  }
  return text.size();
}

template <class Decoder>
std::size_t PatternIndex::ScanBack(std::string_view text, std::size_t from) const {
  const unsigned char* begin = Bytes(text);
  std::size_t found = kNone;
  // Walks back from the end to `from` for the start of the last stretch of separators, or kNone:
  // in "ab  cd" with spaces as separators, d and c are passed, the spaces give 3 then 2, and b
  // ends the walk, giving 2.
  for (std::size_t at = text.size(); at > from;) {
    const std::size_t start = Decoder::StartBefore(begin, at, from);
    const unsigned char* p = begin + start;
    const bool separator = !InPatterns(Decoder::Next(p));
    if (separator) found = start;
    else if (found != kNone) break;
    at = start;
  }
  return found;
}

std::size_t PatternIndex::LastSeparatorsAt(std::string_view text, std::size_t from) const {
  return unit_ == Unit::Utf8Character ? ScanBack<Utf8Decoder>(text, from) : ScanBack<ByteDecoder>(text, from);
}

std::size_t PatternIndex::SeparatorAt(std::string_view text, std::size_t from) const {
  return unit_ == Unit::Utf8Character ? Scan<Utf8Decoder>(text, from, true)
                                      : Scan<ByteDecoder>(text, from, true);
}

std::size_t PatternIndex::PatternCharacterAt(std::string_view text, std::size_t from) const {
  return unit_ == Unit::Utf8Character ? Scan<Utf8Decoder>(text, from, false)
                                      : Scan<ByteDecoder>(text, from, false);
}

}  // namespace teochew
