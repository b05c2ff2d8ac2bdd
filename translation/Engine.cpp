#include "Engine.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "LargeBuffer.h"
#include "PatternIndex.h"
#include "ReplaceAll.h"

namespace teochew {

namespace {

// Size of ReplaceAll(text, pattern, replacement) without building it.
std::size_t ReplacedSize(std::string_view text, std::string_view pattern,
                         std::string_view replacement) {
  std::size_t size = text.size();
  if (pattern.empty()) return size;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, at + pattern.size())) {
    size = size - pattern.size() + replacement.size();
  }
  return size;
}

[[noreturn]] void ThrowTooLarge(const ApplyLimits& limits) {
  throw OutputTooLarge("the translation would grow beyond " + std::to_string(limits.maxOutputBytes) +
                       " bytes; the dictionary multiplies the text");
}

using Symbol = PatternIndex::Symbol;

// Copying and comparing the few bytes of a word without a call into the C library, which costs
// more than the work itself at this size: two fixed-size moves that overlap cover any length in
// their range.
template <std::size_t N>
void CopyTwo(char* to, const char* from, std::size_t n) {
  char head[N], tail[N];
  std::memcpy(head, from, N);
  std::memcpy(tail, from + n - N, N);
  std::memcpy(to, head, N);
  std::memcpy(to + n - N, tail, N);
}

void CopyBytes(char* to, const char* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    CopyTwo<16>(to, from, n);
  } else if (n >= 8) {
    CopyTwo<8>(to, from, n);
  } else if (n >= 4) {
    CopyTwo<4>(to, from, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

template <std::size_t N>
bool SameTwo(const char* a, const char* b, std::size_t n) {
  return std::memcmp(a, b, N) == 0 && std::memcmp(a + n - N, b + n - N, N) == 0;
}

bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return SameTwo<8>(a, b, n);
  if (n >= 4) return SameTwo<4>(a, b, n);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Makes `out` `n` bytes longer, at least doubling its room when it must grow, and gives where
// the new bytes start.
char* GrowBy(std::string& out, std::size_t n) {
  const std::size_t size = out.size();
  if (out.capacity() - size < n) ReserveLarge(out, std::max(out.capacity() * 2, size + n));
  out.resize(size + n);
  return out.data() + size;
}

// Appends `n` bytes from `from` to `out`.
void AppendBytes(std::string& out, const char* from, std::size_t n) { CopyBytes(GrowBy(out, n), from, n); }

std::size_t FindSymbols(const std::vector<Symbol>& text, const Symbol* pattern, std::size_t m,
                        std::size_t from) {
  const Symbol first = pattern[0];
  const Symbol* s = text.data();
  for (std::size_t i = from; i + m <= text.size(); ++i)
    if (s[i] == first && std::equal(pattern + 1, pattern + m, s + i + 1)) return i;
  return PatternIndex::kNone;
}

// Characters can be the index's unit only when nothing can ever split one: the source and
// every pattern and replacement must be well-formed UTF-8 (then so is every working text).
bool EntriesUtf8(const std::vector<Entry>& entries) {
  return std::none_of(entries.begin(), entries.end(), [](const Entry& e) {
    return !e.pname.empty() && (FindInvalidUtf8(e.pname) || FindInvalidUtf8(e.cname));
  });
}

}  // namespace

Text ApplyOneByOne(std::string_view source, const std::vector<Entry>& entries,
                   const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  Text text(source);
  for (const Entry& e : entries) {
    if (e.pname.empty()) continue;
    if (e.cname.size() > e.pname.size() &&
        ReplacedSize(text, e.pname, e.cname) > limits.maxOutputBytes)
      ThrowTooLarge(limits);
    text = ReplaceAll(text, e.pname, e.cname);
  }
  return text;
}

namespace {

// The entries' wordings as symbols, one slot of one cache line per entry: the sizes of the
// pattern and the replacement, in symbols and in bytes, then the symbols, when they fit, else
// where they lie in overflow. The entries themselves, looked up in no particular order, would be
// scattered over the memory; a slot can be fetched ahead as soon as its entry is a candidate.
// Built once (it gives every character of a replacement its symbol), then only read, by as many
// threads as translate.
class EntryTable {
 public:
  static constexpr std::size_t kHead = 4;
  static constexpr std::size_t kInline = 12;
  struct alignas(64) Slot {
    Symbol symbols[kHead + kInline] = {};
  };

  EntryTable(PatternIndex& index, const std::vector<Entry>& entries) {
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

  std::size_t size() const { return slots_.size(); }
  const Slot& slot(std::size_t entry) const { return slots_[entry]; }
  const std::vector<Symbol>& overflow() const { return overflow_; }

 private:
  std::vector<Slot> slots_;
  std::vector<Symbol> overflow_;
};

// Translates one piece at a time, reusing its buffers; one per thread. A piece is cut into runs
// that no entry can match across, and each distinct run is translated once (see SplitIntoRuns);
// a run, or a piece translated whole, is worked on as follows.
//
// Only entries whose pattern occurs in the current text can change it, so the piece keeps a
// heap of candidates: for each pattern that occurs, the first entry with that pattern not yet
// passed. The smallest candidate is applied next (if its pattern has meanwhile gone, applying it
// changes nothing). After an entry has replaced its pattern, every new occurrence of any
// pattern overlaps one of the replacements, so only the text around them is searched again; an
// occurrence elsewhere was there before, and its candidate is still in the heap (no occurrence
// of the applied pattern itself is left away from the replacements).
class PieceTranslator {
 public:
  // `sourceBytes`: about how much text it will translate, to size its store of runs.
  PieceTranslator(const PatternIndex& index, const EntryTable& table, const std::vector<Entry>& entries,
                  const ApplyLimits& limits, std::size_t sourceBytes)
      : index_(index), table_(table), entries_(entries), limits_(limits) {
    queuedIn_.assign(entries.size(), 0);
    symbolRuns_.assign(index.PatternSymbols(), kUnknown);
    ReserveLarge(arena_, std::min(limits.runStoreBytes, sourceBytes) / sizeof(std::uint64_t));
  }

  // Appends the translation of `piece` to `out`, the whole piece worked on at once.
  // `sizeChange` is called with each entry that changes the piece's size (in bytes) and the
  // change.
  template <class SizeChange>
  void Translate(std::string_view piece, std::string& out, SizeChange sizeChange) {
    if (Evolve(piece, false, out, sizeChange) == Outcome::InWork) index_.AppendText(work_.data(), work_.size(), out);
  }

  // The same, without the size changes, by way of runs: the piece is cut where the text on the
  // two sides can never make an occurrence of a pattern together (see SplitIntoRuns), and the
  // runs, which repeat far more often than whole pieces, are translated once each. Growth() is
  // then the growth of the runs added up, which is at least the growth of the piece. False,
  // with nothing appended, when the piece is better translated whole.
  //
  // Pieces are taken a batch at a time: Prepare(pieces) looks up the first runs of all of them,
  // so that the memory this reads for one piece is on its way while another is worked on; then
  // TranslateByRuns(k, out) for each piece of the batch in turn.
  void Prepare(const std::vector<std::string_view>& pieces) {
    if (arena_.size() * sizeof(std::uint64_t) > limits_.runStoreBytes) ForgetRuns();
    FindFirstRuns(pieces);
  }
  bool TranslateByRuns(std::size_t k, std::string& out) {
    if (!SplitIntoRuns(batch_[k])) return false;
    std::size_t growth = 0;
    std::size_t bytes = 0;
    for (const Placed& placed : stack_) {
      const RunHead head = Head(placed.run);
      bytes += head.textSize;
      growth += head.growth;
    }
    growth_ = growth;
    char* to = GrowBy(out, bytes);
    for (const Placed& placed : stack_) {
      const RunHead head = Head(placed.run);
      CopyBytes(to, TextOf(placed.run, head), head.textSize);
      to += head.textSize;
    }
    return true;
  }

  // How much the last piece grew, all the entries that made it longer added up.
  std::size_t Growth() const { return growth_; }

 private:
  enum class Outcome { InWork, Appended, Abandoned };

  // Applies the entries to `text`: the result is left in work_ (InWork), or, when the text has
  // grown too large to be worked on as symbols, appended to `out` as bytes (Appended). A
  // tentative run (a run that may yet be joined to its neighbours, so that what happens to it
  // alone may never happen in the whole text) throws nothing and gives up (Abandoned) where the
  // whole piece would fail or be finished on its bytes, or when it grows past kRunSymbols; it
  // notes how the symbols at its two ends change on the way.
  template <class SizeChange>
  Outcome Evolve(std::string_view text, bool tentative, std::string& out, SizeChange sizeChange) {
    growth_ = 0;
    work_.clear();
    index_.AppendKnownSymbols(text, work_);
    std::size_t bytes = text.size();
    heap_.clear();
    if (++generation_ == 0) {  // wrapped around: forget every mark
      std::fill(queuedIn_.begin(), queuedIn_.end(), 0);
      generation_ = 1;
    }
    if (tentative) {
      leftEdges_.assign(1, Edge{0, work_.front()});
      rightEdges_.assign(1, Edge{0, work_.back()});
    }
    const std::size_t large =
        tentative ? std::min(limits_.largePieceCharacters, kRunSymbols) : limits_.largePieceCharacters;
    index_.CollectOccurring(work_.data(), 0, work_.size(), 0, heap_);
    KeepNewCandidates(0);
    std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::size_t entry = heap_.back();
      heap_.pop_back();
      const Wording w(table_.slot(entry).symbols, table_.overflow());
      if (TooLargeAfter(w, large)) {
        if (tentative) return Outcome::Abandoned;
        FinishOneByOne(entry, bytes, out, sizeChange);
        return Outcome::Appended;
      }
      const std::size_t count = Replace(w, bytes);
      if (count == kTooLarge) {
        if (tentative) return Outcome::Abandoned;
        ThrowTooLarge(limits_);
      }
      if (count == 0) continue;
      const std::int64_t delta =
          static_cast<std::int64_t>(count) *
          (static_cast<std::int64_t>(w.replacementBytes) - static_cast<std::int64_t>(w.patternBytes));
      bytes = static_cast<std::size_t>(static_cast<std::int64_t>(bytes) + delta);
      if (delta > 0) growth_ += static_cast<std::size_t>(delta);
      if (delta != 0) sizeChange(entry, delta);
      work_.swap(next_);
      if (tentative && !work_.empty()) {
        const std::uint32_t time = static_cast<std::uint32_t>(entry + 1);
        if (work_.front() != leftEdges_.back().symbol) leftEdges_.push_back(Edge{time, work_.front()});
        if (work_.back() != rightEdges_.back().symbol) rightEdges_.push_back(Edge{time, work_.back()});
      }
      SearchAroundReplacements(w.replacementSize, entry + 1);
    }
    return Outcome::InWork;
  }

  // The symbol at one end of a run's text from entry `time` on (0: from the start).
  struct Edge {
    std::uint32_t time;
    Symbol symbol;
  };

  // A run translated on its own, kept in arena_ as this head, then the symbols its left end
  // and its right end hold on the way (an edge a word: time << 32 | symbol), then its text in
  // the source and its translation (bytes, each padded to whole words); all of it at hand when
  // the run is looked up.
  struct RunHead {
    std::uint64_t growth;
    std::uint32_t keySize;
    std::uint32_t textSize;
    std::uint32_t leftCount;
    std::uint32_t rightCount;
    std::uint32_t empty;      // the text ends empty (then its neighbours meet: never cut there)
    std::uint32_t abandoned;  // given up: the piece is translated whole
  };
  static constexpr std::size_t kHeadWords = sizeof(RunHead) / sizeof(std::uint64_t);
  static constexpr std::size_t Words(std::size_t bytes) { return (bytes + 7) / 8; }

  RunHead Head(std::uint32_t run) const {
    RunHead head;
    std::memcpy(&head, arena_.data() + run, sizeof head);
    return head;
  }
  const std::uint64_t* EdgesOf(std::uint32_t run) const { return arena_.data() + run + kHeadWords; }
  const char* KeyOf(std::uint32_t run, const RunHead& head) const {
    return reinterpret_cast<const char*>(EdgesOf(run) + head.leftCount + head.rightCount);
  }
  const char* TextOf(std::uint32_t run, const RunHead& head) const {
    return KeyOf(run, head) + Words(head.keySize) * sizeof(std::uint64_t);
  }

  // A run of the current piece, in bytes of the piece.
  struct Placed {
    std::size_t begin;
    std::size_t end;
    std::size_t symbols;
    std::uint32_t run;
  };

  static constexpr std::size_t kRunSymbols = std::size_t{1} << 12;
  static constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();

  // A piece of the batch: its symbols and first runs.
  struct BatchPiece {
    std::string_view piece;
    std::size_t symbols, symbolsEnd;  // in batchSymbols_
    std::size_t groups, groupsEnd;    // in groups_
    bool whole;                       // better translated whole
  };

  // A first run: bytes of the piece, its number of symbols, the hash of its text (when longer
  // than one symbol), its first symbol; and then its run.
  struct Group {
    std::size_t begin;
    std::size_t end;
    std::size_t symbols;
    std::uint64_t hash;
    Symbol first;
    std::uint32_t run = kUnknown;
  };

  // The first runs of every piece of a batch, in stages, each of which starts fetching what the
  // next one reads for all the pieces.
  void FindFirstRuns(const std::vector<std::string_view>& pieces) {
    const bool utf8 = index_.unit() == PatternIndex::Unit::Utf8Character;
    batch_.clear();
    batchSymbols_.clear();
    for (const std::string_view piece : pieces) {
      BatchPiece entry{piece, batchSymbols_.size(), 0, 0, 0, false};
      index_.AppendKnownSymbols(piece, batchSymbols_);
      entry.symbolsEnd = batchSymbols_.size();
      for (std::size_t j = entry.symbols; j + 1 < entry.symbolsEnd; ++j)
        index_.PrefetchPair(batchSymbols_[j], batchSymbols_[j + 1]);
      batch_.push_back(entry);
    }
    groups_.clear();
    for (BatchPiece& entry : batch_) {
      const std::string_view piece = entry.piece;
      const Symbol* symbols = batchSymbols_.data() + entry.symbols;
      const std::size_t count = entry.symbolsEnd - entry.symbols;
      entry.groups = groups_.size();
      std::size_t at = 0;
      for (std::size_t i = 0; i < count;) {
        const std::size_t begin = at;
        std::size_t j = i;
        at += utf8 ? Utf8Length(static_cast<unsigned char>(piece[at])) : 1;
        while (j + 1 < count && index_.MayNeighbour(symbols[j], symbols[j + 1])) {
          ++j;
          at += utf8 ? Utf8Length(static_cast<unsigned char>(piece[at])) : 1;
        }
        if (j + 1 - i > limits_.longestRun) {
          entry.whole = true;
          break;
        }
        Group group{begin, at, j + 1 - i, 0, symbols[i]};
        if (j > i) {
          if (4 * (runCount_ + groups_.size() + 1) > 3 * runSlots_.size()) GrowRunTable();
          group.hash = std::hash<std::string_view>{}(piece.substr(begin, at - begin));
          __builtin_prefetch(&runSlots_[group.hash & (runSlots_.size() - 1)]);
        }
        groups_.push_back(group);
        i = j + 1;
      }
      if (entry.whole) groups_.resize(entry.groups);
      entry.groupsEnd = groups_.size();
    }
    for (const Group& group : groups_) {
      if (group.symbols == 1) {
        const std::uint32_t known = symbolRuns_[group.first];
        if (known != kUnknown) __builtin_prefetch(arena_.data() + known);
      } else {
        const RunSlot& slot = runSlots_[group.hash & (runSlots_.size() - 1)];
        if (slot.tag == Tag(group.hash)) {
          __builtin_prefetch(arena_.data() + slot.run);
          __builtin_prefetch(arena_.data() + slot.run + 8);
        }
      }
    }
    for (BatchPiece& entry : batch_) {
      for (std::size_t g = entry.groups; g < entry.groupsEnd && !entry.whole; ++g) {
        Group& group = groups_[g];
        const std::string_view text = entry.piece.substr(group.begin, group.end - group.begin);
        if (group.symbols == 1) {
          std::uint32_t& known = symbolRuns_[group.first];
          if (known == kUnknown) known = RunOf(text);
          group.run = known;
        } else {
          group.run = RunOf(text, group.hash);
        }
        if (Head(group.run).abandoned) entry.whole = true;
      }
    }
    // What the checks between neighbouring runs will read.
    for (const BatchPiece& entry : batch_)
      for (std::size_t g = entry.groups; !entry.whole && g + 1 < entry.groupsEnd; ++g)
        PrefetchSeparable(groups_[g].run, groups_[g + 1].run);
  }

  // Cuts the piece into runs, kept in stack_: a boundary between two runs where, as each run
  // changes on its own, the symbols that meet there never stand side by side while an entry
  // whose pattern holds them next to each other is applied. Then no entry ever finds an
  // occurrence across it: by induction over the entries, each run changes in the whole text
  // exactly as it does on its own (as at a separator), and the piece translates to the runs'
  // translations one after another. A run whose text ends empty can never be cut from its
  // neighbours. Runs start as the longest stretches of neighbours that some pattern may hold;
  // whenever the last two runs cannot be cut apart they are joined and the joined run is
  // translated (or found among those translated before) and checked against the one before it.
  // False when the piece is better translated whole: some run was given up, or grew too long.
  // Here the first runs of a piece of the batch are joined where they cannot be cut apart.
  bool SplitIntoRuns(const BatchPiece& entry) {
    if (entry.whole) return false;
    const std::string_view piece = entry.piece;
    stack_.clear();
    for (std::size_t g = entry.groups; g < entry.groupsEnd; ++g) {
      const Group& group = groups_[g];
      stack_.push_back(Placed{group.begin, group.end, group.symbols, group.run});
      while (stack_.size() >= 2 && !Separable(stack_[stack_.size() - 2].run, stack_.back().run)) {
        const Placed right = stack_.back();
        stack_.pop_back();
        Placed& left = stack_.back();
        left.end = right.end;
        left.symbols += right.symbols;
        if (left.symbols > limits_.longestRun) return false;
        left.run = RunOf(piece.substr(left.begin, left.end - left.begin));
        if (Head(left.run).abandoned) return false;
      }
    }
    return true;
  }

  static std::size_t Utf8Length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }

  // Calls meet(right end of `a`, left end of `b`, from, to) for each stretch of entries
  // [from, to) during which those two symbols stand side by side (both runs as they change on
  // their own; `to` is kNever for the last), until it returns true; gives whether one did.
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
  template <class Meet>
  bool AnyMeeting(std::uint32_t a, std::uint32_t b, Meet meet) const {
    const RunHead left = Head(a);
    const RunHead right = Head(b);
    const std::uint64_t* r = EdgesOf(a) + left.leftCount;
    const std::uint64_t* const rEnd = r + left.rightCount;
    const std::uint64_t* l = EdgesOf(b);
    const std::uint64_t* const lEnd = l + right.leftCount;
    for (;;) {
      const std::uint64_t nextR = r + 1 < rEnd ? r[1] >> 32 : kNever;
      const std::uint64_t nextL = l + 1 < lEnd ? l[1] >> 32 : kNever;
      const std::uint64_t from = std::max(*r, *l) >> 32;
      const std::uint64_t to = std::min(nextR, nextL);
      if (meet(static_cast<Symbol>(*r), static_cast<Symbol>(*l), from, to)) return true;
      if (to == kNever) return false;
      if (nextR <= nextL) ++r;
      if (nextL <= nextR) ++l;
    }
  }

  // Whether the end of `a` and the start of `b` never stand side by side while an entry whose
  // pattern holds them next to each other is applied.
  bool Separable(std::uint32_t a, std::uint32_t b) const {
    if (Head(a).empty || Head(b).empty) return false;
    return !AnyMeeting(a, b, [&](Symbol first, Symbol second, std::uint64_t from, std::uint64_t to) {
      return index_.PairUsedBetween(first, second, from, to);
    });
  }

  // Starts fetching what Separable(a, b) reads of the filter of pairs.
  void PrefetchSeparable(std::uint32_t a, std::uint32_t b) const {
    AnyMeeting(a, b, [&](Symbol first, Symbol second, std::uint64_t, std::uint64_t) {
      index_.PrefetchPair(first, second);
      return false;
    });
  }

  // The run of the text `run` (bytes of the source), translated the first time it is asked for.
  static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32) | 1; }

  std::uint32_t RunOf(std::string_view run) { return RunOf(run, std::hash<std::string_view>{}(run)); }
  std::uint32_t RunOf(std::string_view run, std::uint64_t hash) {
    if (4 * (runCount_ + 1) > 3 * runSlots_.size()) GrowRunTable();
    const std::uint32_t tag = Tag(hash);
    const std::size_t mask = runSlots_.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
      const RunSlot& slot = runSlots_[i];
      if (slot.tag == 0) break;
      if (slot.tag != tag) continue;
      const RunHead head = Head(slot.run);
      if (head.keySize == run.size() && SameBytes(KeyOf(slot.run, head), run.data(), run.size()))
        return slot.run;
    }
    const std::uint32_t id = Simulate(run);
    runSlots_[i] = RunSlot{tag, id};
    ++runCount_;
    return id;
  }

  std::uint32_t Simulate(std::string_view run) {
    RunHead head{};
    head.keySize = static_cast<std::uint32_t>(run.size());
    scratch_.clear();
    if (Evolve(run, true, scratch_, [](std::size_t, std::int64_t) {}) != Outcome::InWork) {
      head.abandoned = 1;
      leftEdges_.clear();
      rightEdges_.clear();
    } else {
      index_.AppendText(work_.data(), work_.size(), scratch_);
      head.textSize = static_cast<std::uint32_t>(scratch_.size());
      head.growth = growth_;
      head.empty = work_.empty();
      head.leftCount = static_cast<std::uint32_t>(leftEdges_.size());
      head.rightCount = static_cast<std::uint32_t>(rightEdges_.size());
    }
    const std::size_t id = arena_.size();
    const std::size_t words = kHeadWords + leftEdges_.size() + rightEdges_.size() + Words(run.size()) + Words(scratch_.size());
    if (id + words > arena_.capacity()) ReserveLarge(arena_, std::max(2 * arena_.capacity(), id + words));
    arena_.resize(id + words);
    std::memcpy(arena_.data() + id, &head, sizeof head);
    std::uint64_t* edge = arena_.data() + id + kHeadWords;
    for (const Edge& e : leftEdges_) *edge++ = static_cast<std::uint64_t>(e.time) << 32 | e.symbol;
    for (const Edge& e : rightEdges_) *edge++ = static_cast<std::uint64_t>(e.time) << 32 | e.symbol;
    char* bytes = reinterpret_cast<char*>(edge);
    std::memcpy(bytes, run.data(), run.size());
    if (head.textSize != 0)
      std::memcpy(bytes + Words(run.size()) * sizeof(std::uint64_t), scratch_.data(), scratch_.size());
    return static_cast<std::uint32_t>(id);
  }

  void GrowRunTable() {
    std::vector<RunSlot> old(std::max<std::size_t>(64, runSlots_.size() * 2), RunSlot{});
    old.swap(runSlots_);
    const std::size_t mask = runSlots_.size() - 1;
    for (const RunSlot& slot : old) {
      if (slot.tag == 0) continue;
      const RunHead head = Head(slot.run);
      std::size_t i = std::hash<std::string_view>{}(std::string_view(KeyOf(slot.run, head), head.keySize)) & mask;
      while (runSlots_[i].tag != 0) i = (i + 1) & mask;
      runSlots_[i] = slot;
    }
  }

  // Drops every run translated so far, so that they take about no more than runStoreBytes.
  void ForgetRuns() {
    arena_.clear();
    std::vector<RunSlot>().swap(runSlots_);
    runCount_ = 0;
    std::fill(symbolRuns_.begin(), symbolRuns_.end(), kUnknown);
  }

  struct RunSlot {
    std::uint32_t tag = 0;  // high bits of the hash, never 0; 0: the slot is free
    std::uint32_t run = kUnknown;
  };

  static constexpr std::size_t kTooLarge = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kHead = EntryTable::kHead;
  static constexpr std::size_t kInline = EntryTable::kInline;
  struct Wording {
    Wording(const Symbol* slot, const std::vector<Symbol>& overflow)
        : patternSize(slot[0]), replacementSize(slot[1]), patternBytes(slot[2]), replacementBytes(slot[3]) {
      pattern = patternSize + replacementSize <= kInline
                    ? slot + kHead
                    : overflow.data() + (slot[kHead] | static_cast<std::size_t>(slot[kHead + 1]) << 32);
      replacement = pattern + patternSize;
    }
    std::size_t patternSize;
    std::size_t replacementSize;
    std::size_t patternBytes;
    std::size_t replacementBytes;
    const Symbol* pattern;
    const Symbol* replacement;
  };

  // ReplaceAll from work_ into next_; returns the number of replacements and notes where each
  // replacement starts in next_. Stops as soon as the piece passes the limit, before it grows
  // any further, and returns kTooLarge.
  std::size_t Replace(const Wording& w, std::size_t bytes) {
    const Symbol* pattern = w.pattern;
    const Symbol* replacement = w.replacement;
    std::size_t at = FindSymbols(work_, pattern, w.patternSize, 0);
    if (at == PatternIndex::kNone) return 0;
    next_.clear();
    starts_.clear();
    const bool grows = w.replacementBytes > w.patternBytes;
    const std::size_t step = grows ? w.replacementBytes - w.patternBytes : 0;
    if (w.patternSize == 1) {
      // One pass, without searching again from every match.
      const Symbol symbol = pattern[0];
      next_.assign(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(at));
      for (std::size_t i = at; i < work_.size(); ++i) {
        if (work_[i] != symbol) {
          next_.push_back(work_[i]);
          continue;
        }
        starts_.push_back(next_.size());
        if (w.replacementSize == 1)
          next_.push_back(replacement[0]);
        else
          next_.insert(next_.end(), replacement, replacement + w.replacementSize);
        if (grows && (bytes += step) > limits_.maxOutputBytes) return kTooLarge;
      }
      return starts_.size();
    }
    std::size_t from = 0;
    for (; at != PatternIndex::kNone; at = FindSymbols(work_, pattern, w.patternSize, from)) {
      next_.insert(next_.end(), work_.begin() + static_cast<std::ptrdiff_t>(from),
                   work_.begin() + static_cast<std::ptrdiff_t>(at));
      starts_.push_back(next_.size());
      next_.insert(next_.end(), replacement, replacement + w.replacementSize);
      from = at + w.patternSize;
      if (grows && (bytes += step) > limits_.maxOutputBytes) return kTooLarge;
    }
    next_.insert(next_.end(), work_.begin() + static_cast<std::ptrdiff_t>(from), work_.end());
    return starts_.size();
  }

  void SearchAroundReplacements(std::size_t replacementSize, std::size_t from) {
    std::size_t before = heap_.size();
    // The search around one replacement may cover the longest pattern's reach on either side;
    // when those stretches would cover the piece several times over, one pass costs less.
    const std::size_t stretch = replacementSize + 2 * index_.LongestPattern();
    if (starts_.size() > 4 * work_.size() / stretch) {
      index_.CollectOccurring(work_.data(), 0, work_.size(), from, heap_);
    } else {
      for (const std::size_t start : starts_)
        index_.CollectAround(work_.data(), work_.size(), start, start + replacementSize, from, heap_);
    }
    KeepNewCandidates(before);
    while (before < heap_.size())
      std::push_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(++before), std::greater<>());
  }

  // Drops from heap_[from, end) every entry that is a candidate already, so the heap holds each
  // entry once however often its pattern occurs (an entry, once applied, never comes back: only
  // later entries are searched for after it), and fetches the slots of the new ones ahead.
  void KeepNewCandidates(std::size_t from) {
    std::size_t kept = from;
    for (std::size_t i = from; i < heap_.size(); ++i) {
      const std::uint32_t entry = heap_[i];
      if (queuedIn_[entry] == generation_) continue;
      queuedIn_[entry] = generation_;
      __builtin_prefetch(&table_.slot(entry));
      heap_[kept++] = entry;
    }
    heap_.resize(kept);
  }

  // Whether applying `w` would make the piece longer than `large` symbols.
  bool TooLargeAfter(const Wording& w, std::size_t large) const {
    if (work_.size() > large) return true;
    if (w.replacementSize <= w.patternSize || work_.size() * w.replacementSize <= large) return false;
    std::size_t count = 0;
    for (std::size_t at = FindSymbols(work_, w.pattern, w.patternSize, 0); at != PatternIndex::kNone;
         at = FindSymbols(work_, w.pattern, w.patternSize, at + w.patternSize))
      ++count;
    return work_.size() + count * (w.replacementSize - w.patternSize) > large;
  }

  // Applies the entries from `first` on to the piece's bytes one after another, as the
  // reference does, and appends the result to `out`.
  template <class SizeChange>
  void FinishOneByOne(std::size_t first, std::size_t bytes, std::string& out, SizeChange sizeChange) {
    std::string text;
    text.reserve(bytes);
    index_.AppendText(work_.data(), work_.size(), text);
    std::vector<Symbol>().swap(work_);
    std::vector<Symbol>().swap(next_);
    for (std::size_t entry = first; entry < entries_.size(); ++entry) {
      const Entry& e = entries_[entry];
      if (e.pname.empty()) continue;
      if (e.cname.size() > e.pname.size() && ReplacedSize(text, e.pname, e.cname) > limits_.maxOutputBytes)
        ThrowTooLarge(limits_);
      Text replaced = ReplaceAll(text, e.pname, e.cname);
      if (replaced.size() > text.size()) growth_ += replaced.size() - text.size();
      if (replaced.size() != text.size())
        sizeChange(entry, static_cast<std::int64_t>(replaced.size()) - static_cast<std::int64_t>(text.size()));
      text.swap(replaced);
    }
    out.append(text);
  }

  const PatternIndex& index_;
  const EntryTable& table_;
  const std::vector<Entry>& entries_;
  const ApplyLimits& limits_;
  std::vector<Symbol> work_, next_;
  std::vector<std::size_t> starts_;
  std::vector<std::uint32_t> heap_;
  std::vector<std::uint32_t> queuedIn_;  // per entry: the generation of the piece it is queued for
  std::uint32_t generation_ = 0;
  std::size_t growth_ = 0;

  std::vector<Edge> leftEdges_, rightEdges_;
  std::vector<Placed> stack_;
  std::vector<Group> groups_;
  std::vector<BatchPiece> batch_;
  std::vector<Symbol> batchSymbols_;
  std::string scratch_;
  // The runs translated so far, the run of each single character, and the runs by their text.
  std::vector<std::uint64_t> arena_;
  std::vector<std::uint32_t> symbolRuns_;
  std::vector<RunSlot> runSlots_;
  std::size_t runCount_ = 0;
};

// A piece of the source translated whole once: where its result lies in the output, how often
// the piece occurs, and how much its translation grew on the way.
struct PieceResult {
  std::size_t offset;
  std::size_t size;
  std::size_t uses;
  std::size_t growth;
};

// The distinct pieces of one source, in one open-addressing table (a table of nodes would cost
// an allocation and a pointer to follow per piece).
class Pieces {
 public:
  Pieces() { Resize(16); }

  // The record of `piece`, and whether it is new (then filled with `fresh`).
  std::pair<PieceResult*, bool> Insert(std::string_view piece, const PieceResult& fresh) {
    if (4 * (count_ + 1) > 3 * slots_.size()) Resize(slots_.size() * 2);
    for (std::size_t i = Home(piece);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.piece.data() == nullptr) {
        slot = Slot{piece, fresh};
        ++count_;
        return {&slot.result, true};
      }
      if (slot.piece == piece) return {&slot.result, false};
    }
  }

  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_)
      if (slot.piece.data() != nullptr) visit(slot.piece, slot.result);
  }

 private:
  struct Slot {
    std::string_view piece;  // no data: the slot is free (pieces are never empty)
    PieceResult result{};
  };

  std::size_t Home(std::string_view piece) const { return std::hash<std::string_view>{}(piece) & mask_; }

  void Resize(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    for (const Slot& slot : old) {
      if (slot.piece.data() == nullptr) continue;
      std::size_t i = Home(slot.piece);
      while (slots_[i].piece.data() != nullptr) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// A stretch of the source between two separators (or its ends), translated on its own into
// `out`; `growth` adds up the growth of all its pieces (at most SIZE_MAX).
struct Stretch {
  std::size_t begin;
  std::size_t end;
  std::string out;
  std::size_t growth = 0;
};

// The output written so far by all the threads together, so that they stop as soon as the text
// they make together passes the limit, and whether one of them has failed.
class SharedProgress {
 public:
  explicit SharedProgress(const ApplyLimits& limits) : limits_(limits) {}

  // Adds `bytes` of final output; throws when all of it together is larger than the limit.
  void Add(std::size_t bytes) {
    if (written_.fetch_add(bytes, std::memory_order_relaxed) + bytes > limits_.maxOutputBytes)
      ThrowTooLarge(limits_);
  }
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
  void Fail(std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = error;
    stopped_.store(true, std::memory_order_relaxed);
  }
  std::exception_ptr Error() const { return error_; }

 private:
  const ApplyLimits& limits_;
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::exception_ptr error_;
};

// Translates source[stretch.begin, stretch.end) into stretch.out. Everything it writes is part of
// the final text, which the reference would refuse as well once it is larger than the limit.
// Most pieces are translated by runs; those translated whole are each translated once.
void TranslateStretch(std::string_view source, const PatternIndex& index, PieceTranslator& translator,
                      Stretch& stretch, const ApplyLimits& limits, SharedProgress* shared,
                      double expectedGrowth) {
  constexpr std::size_t kReportEvery = std::size_t{1} << 16;
  constexpr std::size_t kBatch = 8;
  std::string& out = stretch.out;
  ReserveLarge(out, static_cast<std::size_t>(static_cast<double>(stretch.end - stretch.begin) * expectedGrowth));
  Pieces whole;
  std::size_t growth = 0;
  std::size_t reported = 0;
  std::vector<std::string_view> pieces;
  std::vector<std::size_t> gaps;  // where the separators before each piece start
  const std::string_view text = source.substr(0, stretch.end);
  for (std::size_t at = stretch.begin; at < stretch.end;) {
    pieces.clear();
    gaps.clear();
    while (pieces.size() < kBatch && at < stretch.end) {
      const std::size_t pieceStart = index.PatternCharacterAt(text, at);
      if (pieceStart == stretch.end) break;
      const std::size_t pieceEnd = index.SeparatorAt(text, pieceStart);
      gaps.push_back(at);
      pieces.push_back(text.substr(pieceStart, pieceEnd - pieceStart));
      at = pieceEnd;
    }
    if (pieces.empty()) {
      out.append(text.substr(at));
      break;
    }
    translator.Prepare(pieces);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const std::string_view piece = pieces[k];
      AppendBytes(out, text.data() + gaps[k], static_cast<std::size_t>(piece.data() - text.data()) - gaps[k]);
      std::size_t pieceGrowth;
      if (translator.TranslateByRuns(k, out)) {
        pieceGrowth = translator.Growth();
      } else {
        const auto [known, fresh] = whole.Insert(piece, PieceResult{out.size(), 0, 1, 0});
        PieceResult& p = *known;
        if (!fresh) {
          out.append(out, p.offset, p.size);
        } else {
          translator.Translate(piece, out, [](std::size_t, std::int64_t) {});
          p.size = out.size() - p.offset;
          p.growth = translator.Growth();
        }
        pieceGrowth = p.growth;
      }
      growth = pieceGrowth > std::numeric_limits<std::size_t>::max() - growth
                   ? std::numeric_limits<std::size_t>::max()
                   : growth + pieceGrowth;
      if (out.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
      if (shared != nullptr && out.size() - reported >= kReportEvery) {
        if (shared->Stopped()) return;
        shared->Add(out.size() - reported);
        reported = out.size();
      }
    }
  }
  stretch.growth = growth;
  if (shared != nullptr) shared->Add(out.size() - reported);
}

// The reference fails when the whole text, after any one entry, is larger than the limit.
// Pieces are translated one after another here, so the whole text never exists at an
// intermediate step. When even all the growth added up stays within the limit, no step can
// pass it; otherwise (rarely) the distinct pieces are translated again, whole, and the size of
// the whole text after each entry is rebuilt from their size changes, each counted as often as
// its piece occurs.
void CheckEveryStep(std::string_view source, const std::vector<Stretch>& stretches, const PatternIndex& index,
                    PieceTranslator& translator, std::size_t entryCount, const ApplyLimits& limits) {
  __extension__ using Wide = __int128;
  const Wide limit = static_cast<Wide>(limits.maxOutputBytes);
  Wide bound = static_cast<Wide>(source.size());
  for (const Stretch& s : stretches) bound += static_cast<Wide>(s.growth);
  if (bound <= limit) return;

  Pieces pieces;
  for (std::size_t at = index.PatternCharacterAt(source, 0); at < source.size();) {
    const std::size_t end = index.SeparatorAt(source, at);
    const auto [known, fresh] = pieces.Insert(source.substr(at, end - at), PieceResult{0, 0, 1, 0});
    if (!fresh) ++known->uses;
    at = index.PatternCharacterAt(source, end);
  }
  std::vector<Wide> byEntry(entryCount, 0);
  std::string scratch;
  pieces.ForEach([&](std::string_view piece, const PieceResult& p) {
    scratch.clear();
    translator.Translate(piece, scratch, [&, uses = p.uses](std::size_t entry, std::int64_t delta) {
      byEntry[entry] += static_cast<Wide>(delta) * static_cast<Wide>(uses);
    });
  });
  Wide size = static_cast<Wide>(source.size());
  for (const Wide delta : byEntry) {
    size += delta;
    if (size > limit) ThrowTooLarge(limits);
  }
}

// Cuts the source into about `count` stretches of similar size, each cut where a separator
// starts, so that no piece is ever cut.
std::vector<Stretch> CutIntoStretches(std::string_view source, const PatternIndex& index, std::size_t count) {
  std::vector<Stretch> stretches;
  std::size_t begin = 0;
  for (std::size_t k = 1; k <= count && begin < source.size(); ++k) {
    std::size_t cut = source.size();
    if (k < count) {
      cut = std::max(begin, source.size() / count * k);
      if (index.unit() == PatternIndex::Unit::Utf8Character)
        while (cut < source.size() && (static_cast<unsigned char>(source[cut]) & 0xC0) == 0x80) ++cut;
      cut = index.SeparatorAt(source, cut);
    }
    if (cut == begin) continue;
    stretches.push_back(Stretch{begin, cut, {}, 0});
    begin = cut;
  }
  if (stretches.empty()) stretches.push_back(Stretch{0, source.size(), {}, 0});
  return stretches;
}

// Translates the stretches on several threads, each taking the next stretch not yet taken.
// Whether the run fails does not depend on which thread gets how far: every thread stops only
// once the text is known to pass the limit at some step, and the reference fails then as well.
void TranslateInParallel(std::string_view source, const PatternIndex& index, const EntryTable& table,
                         const std::vector<Entry>& entries, const ApplyLimits& limits,
                         std::vector<Stretch>& stretches, unsigned threads) {
  SharedProgress shared(limits);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    try {
      PieceTranslator translator(index, table, entries, limits, source.size());
      // Room for each stretch's text as the last one grew, so that it is seldom moved.
      double growth = 1.0;
      for (std::size_t k; !shared.Stopped() && (k = next.fetch_add(1)) < stretches.size();) {
        Stretch& stretch = stretches[k];
        TranslateStretch(source, index, translator, stretch, limits, &shared, growth);
        growth = static_cast<double>(stretch.out.size()) / static_cast<double>(stretch.end - stretch.begin) * 1.0625;
      }
    } catch (...) {
      shared.Fail(std::current_exception());
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there are do the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (shared.Error()) std::rethrow_exception(shared.Error());
}

}  // namespace

// No match ever includes a character that occurs in no pattern (a separator), and no entry
// removes one, so the text falls apart at separators into pieces that can be translated
// independently; pieces fall apart further into runs, each distinct run translated once.
Text ApplyEntries(std::string_view source, const std::vector<Entry>& entries,
                  const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  if (std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.pname.empty(); }))
    return Text(source);

  std::optional<PatternIndex> built;
  std::optional<EntryTable> builtTable;
  const auto build = [&](PatternIndex::Unit unit) {
    builtTable.reset();
    built.emplace(entries, unit);
    builtTable.emplace(*built, entries);
  };
  if (!EntriesUtf8(entries)) {
    build(PatternIndex::Unit::Byte);
  } else if (source.size() < limits.parallelSourceBytes) {
    build(FindInvalidUtf8(source) ? PatternIndex::Unit::Byte : PatternIndex::Unit::Utf8Character);
  } else {
    // A long source is checked on another thread while the index is built for characters, and
    // built again for bytes in the rare case that the source is not UTF-8.
    bool sourceUtf8 = true;
    std::thread checker;
    try {
      checker = std::thread([&] { sourceUtf8 = !FindInvalidUtf8(source); });
    } catch (const std::system_error&) {
      sourceUtf8 = !FindInvalidUtf8(source);
    }
    struct Join {
      std::thread& thread;
      ~Join() {
        if (thread.joinable()) thread.join();
      }
    } join{checker};
    build(PatternIndex::Unit::Utf8Character);
    if (checker.joinable()) checker.join();
    if (!sourceUtf8) build(PatternIndex::Unit::Byte);
  }
  const PatternIndex& index = *built;
  const EntryTable& table = *builtTable;
  PieceTranslator translator(index, table, entries, limits,
                             source.size() < limits.parallelSourceBytes ? source.size() : 0);

  std::vector<Stretch> stretches;
  if (source.size() < limits.parallelSourceBytes) {
    stretches.push_back(Stretch{0, source.size(), {}, 0});
    TranslateStretch(source, index, translator, stretches.front(), limits, nullptr, 1.0);
  } else {
    // A few stretches per thread, so that a thread that finishes early takes another.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    const std::size_t smallest = std::max<std::size_t>(1, limits.parallelSourceBytes / 16);
    const std::size_t count = std::clamp<std::size_t>(source.size() / smallest, 1, 4 * threads);
    stretches = CutIntoStretches(source, index, count);
    TranslateInParallel(source, index, table, entries, limits, stretches, threads);
  }
  CheckEveryStep(source, stretches, index, translator, entries.size(), limits);
  if (stretches.size() == 1) return std::move(stretches.front().out);

  std::size_t size = 0;
  for (const Stretch& s : stretches) size += s.out.size();
  Text out;
  ReserveLarge(out, size);
  for (Stretch& s : stretches) {
    out.append(s.out);
    std::string().swap(s.out);
  }
  return out;
}

}  // namespace teochew
