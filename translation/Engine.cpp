#include "Engine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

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

std::size_t FindSymbols(const std::vector<Symbol>& text, const Symbol* pattern, std::size_t m,
                        std::size_t from) {
  const Symbol first = pattern[0];
  const Symbol* s = text.data();
  for (std::size_t i = from; i + m <= text.size(); ++i)
    if (s[i] == first && std::equal(pattern + 1, pattern + m, s + i + 1)) return i;
  return PatternIndex::kNone;
}

// Characters can be the automaton's unit only when nothing can ever split one: the source and
// every pattern and replacement must be well-formed UTF-8 (then so is every working text).
bool AllUtf8(std::string_view source, const std::vector<Entry>& entries) {
  if (FindInvalidUtf8(source)) return false;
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

// Translates one piece at a time, reusing its buffers.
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
  PieceTranslator(PatternIndex& index, const std::vector<Entry>& entries, const ApplyLimits& limits)
      : index_(index), entries_(entries), limits_(limits) {
    slots_.resize(entries.size());
    queuedIn_.assign(entries.size(), 0);
    std::vector<Symbol> symbols;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (e.pname.empty()) continue;
      symbols.clear();
      index_.AppendSymbols(e.pname, symbols);
      const std::size_t patternSize = symbols.size();
      index_.AppendSymbols(e.cname, symbols);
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

  // Appends the translation of `piece` to `out`. `sizeChange` is called with each entry that
  // changes the piece's size (in bytes) and the change.
  template <class SizeChange>
  void Translate(std::string_view piece, std::string& out, SizeChange sizeChange) {
    growth_ = 0;
    work_.clear();
    index_.AppendSymbols(piece, work_);
    std::size_t bytes = piece.size();
    heap_.clear();
    if (++generation_ == 0) {  // wrapped around: forget every mark
      std::fill(queuedIn_.begin(), queuedIn_.end(), 0);
      generation_ = 1;
    }
    index_.CollectOccurring(work_.data(), 0, work_.size(), 0, heap_);
    KeepNewCandidates(0);
    std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::size_t entry = heap_.back();
      heap_.pop_back();
      const Wording w(slots_[entry].symbols, overflow_);
      if (TooLargeAfter(w)) {
        FinishOneByOne(entry, bytes, out, sizeChange);
        return;
      }
      const std::size_t count = Replace(w, bytes);
      if (count == 0) continue;
      const std::int64_t delta =
          static_cast<std::int64_t>(count) *
          (static_cast<std::int64_t>(w.replacementBytes) - static_cast<std::int64_t>(w.patternBytes));
      bytes = static_cast<std::size_t>(static_cast<std::int64_t>(bytes) + delta);
      if (delta > 0) growth_ += static_cast<std::size_t>(delta);
      if (delta != 0) sizeChange(entry, delta);
      work_.swap(next_);
      SearchAroundReplacements(w.replacementSize, entry + 1);
    }
    index_.AppendText(work_.data(), work_.size(), out);
  }

  // How much the last piece grew, all the entries that made it longer added up.
  std::size_t Growth() const { return growth_; }

 private:
  // An entry's wordings as symbols in a slot of one cache line: the sizes of the pattern and
  // the replacement, in symbols and in bytes, then the symbols, when they fit, else where they
  // lie in overflow_. The entries themselves, looked up in no particular order, would be
  // scattered over the memory; a slot can be fetched ahead as soon as its entry is a candidate.
  static constexpr std::size_t kHead = 4;
  static constexpr std::size_t kInline = 12;
  struct alignas(64) Slot {
    Symbol symbols[kHead + kInline] = {};
  };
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
  // any further.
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
        if (grows && (bytes += step) > limits_.maxOutputBytes) ThrowTooLarge(limits_);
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
      if (grows && (bytes += step) > limits_.maxOutputBytes) ThrowTooLarge(limits_);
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
      __builtin_prefetch(&slots_[entry]);
      heap_[kept++] = entry;
    }
    heap_.resize(kept);
  }

  // Whether applying `w` would make the piece longer than a large piece.
  bool TooLargeAfter(const Wording& w) const {
    const std::size_t large = limits_.largePieceCharacters;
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

  PatternIndex& index_;
  const std::vector<Entry>& entries_;
  const ApplyLimits& limits_;
  std::vector<Slot> slots_;
  std::vector<Symbol> overflow_;
  std::vector<Symbol> work_, next_;
  std::vector<std::size_t> starts_;
  std::vector<std::uint32_t> heap_;
  std::vector<std::uint32_t> queuedIn_;  // per entry: the generation of the piece it is queued for
  std::uint32_t generation_ = 0;
  std::size_t growth_ = 0;
};

// A piece of the source translated once: where its result lies in the output, how often the
// piece occurs, and how much its translation grew on the way.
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
  explicit Pieces(std::size_t expected) { Resize(std::bit_ceil(std::max<std::size_t>(16, expected + expected / 3))); }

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

// The reference fails when the whole text, after any one entry, is larger than the limit.
// Pieces are translated one after another here, so the whole text never exists at an
// intermediate step. When even all the growth added up stays within the limit, no step can
// pass it; otherwise (rarely) the pieces are translated again, and the size of the whole text
// after each entry is rebuilt from their size changes.
void CheckEveryStep(std::size_t sourceSize, const Pieces& pieces, PieceTranslator& translator,
                    std::size_t entryCount, const ApplyLimits& limits) {
  __extension__ using Wide = __int128;
  const Wide limit = static_cast<Wide>(limits.maxOutputBytes);
  Wide bound = static_cast<Wide>(sourceSize);
  pieces.ForEach([&](std::string_view, const PieceResult& p) { bound += static_cast<Wide>(p.growth) * p.uses; });
  if (bound <= limit) return;

  std::vector<Wide> byEntry(entryCount, 0);
  std::string scratch;
  pieces.ForEach([&](std::string_view piece, const PieceResult& p) {
    if (p.growth == 0 && p.size == piece.size()) return;  // no entry changed its size
    scratch.clear();
    translator.Translate(piece, scratch, [&, uses = p.uses](std::size_t entry, std::int64_t delta) {
      byEntry[entry] += static_cast<Wide>(delta) * static_cast<Wide>(uses);
    });
  });
  Wide size = static_cast<Wide>(sourceSize);
  for (const Wide delta : byEntry) {
    size += delta;
    if (size > limit) ThrowTooLarge(limits);
  }
}

}  // namespace

// No match ever includes a character that occurs in no pattern (a separator), and no entry
// removes one, so the text falls apart at separators into pieces that can be translated
// independently; each distinct piece is translated once.
Text ApplyEntries(std::string_view source, const std::vector<Entry>& entries,
                  const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  if (std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.pname.empty(); }))
    return Text(source);

  PatternIndex index(entries, AllUtf8(source, entries) ? PatternIndex::Unit::Utf8Character
                                                             : PatternIndex::Unit::Byte);
  PieceTranslator translator(index, entries, limits);
  Text out;
  out.reserve(source.size());
  Pieces pieces(source.size() / 32);  // pieces of Chinese text run ten characters or so

  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t pieceStart = index.PatternCharacterAt(source, at);
    out.append(source.substr(at, pieceStart - at));
    if (pieceStart == source.size()) break;
    at = index.SeparatorAt(source, pieceStart);
    const std::string_view piece = source.substr(pieceStart, at - pieceStart);

    const auto [known, fresh] = pieces.Insert(piece, PieceResult{out.size(), 0, 1, 0});
    PieceResult& p = *known;
    if (!fresh) {
      ++p.uses;
      out.append(out, p.offset, p.size);
    } else {
      translator.Translate(piece, out, [](std::size_t, std::int64_t) {});
      p.size = out.size() - p.offset;
      p.growth = translator.Growth();
    }
    // The output so far is part of the final text, which the reference would refuse as well.
    if (out.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  }
  CheckEveryStep(source.size(), pieces, translator, entries.size(), limits);
  return out;
}

}  // namespace teochew
