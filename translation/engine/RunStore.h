#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "EntryApplier.h"
#include "IndexArray.h"
#include "IndexImage.h"
#include "Platform.h"
#include "engine/SizeLedger.h"

namespace teochew::engine {

// The runs of a dictionary's own patterns, each translated on its own once, when the dictionary
// was compiled, and kept with it: a store that meets one of them for the first time copies its
// record from here instead of translating it. Records are those a RunStore keeps (runs that gave
// up are left out). Read only, shared by every thread.
class FrozenRuns {
 public:
  FrozenRuns() = default;
  // Translates the pattern of every entry that can change a text as a run on its own, under the
  // default limits.
  static FrozenRuns Build(const PatternIndex& index, const EntryTable& table);

  // As for PatternIndex: the parts, and the runs read again from them where they lie, checked (a
  // record that does not fit, a slot that names no record, a size change of an entry that is not
  // there, text that is not UTF-8 are refused with std::invalid_argument).
  IndexImage Image() const;
  static FrozenRuns FromImage(const IndexImage& image, std::size_t entries);

  // Whether a store working under `limits` would translate every run here as it was translated:
  // none of them grew beyond the limit on the way, and a lone run may grow as far as then.
  bool UsableWith(const ApplyLimits& limits) const;
  // The record of the run of `text` (`hash` its RunStore::Hash), nullptr when it is not here.
  const std::uint64_t* Find(std::string_view text, std::uint64_t hash) const;

 private:
  IndexArray<std::uint64_t> arena_;
  IndexArray<std::uint64_t> slots_;  // tag << 32 | where the record starts in arena_; 0: free
  int shift_ = 64;
  std::uint64_t peakBytes_ = 0;
  std::size_t count_ = 0;
};

// The runs translated so far, each once: a run's text in the source, how it translates on its
// own, and how the symbols at its two ends change on the way; found again by its text (or, for a
// run of one character, by its symbol). One per thread.
//
// When the runs take more than the store's bytes, those found again since they were kept (the
// words of the text, as a rule, where a run seen once is most often a chance neighbourhood of
// words) stay, in up to half the store, and the others are forgotten.
class RunStore {
 public:
  using RunId = std::uint32_t;
  static constexpr RunId kUnknown = std::numeric_limits<RunId>::max();

  // A run as kept in the arena: this head, then its left edges and its right edges (an edge a
  // word: time << 32 | symbol), then its size changes (a word each: entry << 32 | change), then
  // its text in the source and its translation (bytes, each
  // padded to whole words); all of it at hand when the run is looked up.
  struct Head {
    std::uint64_t growth;
    std::uint32_t keySize;
    std::uint32_t textSize;
    std::uint32_t leftCount;
    std::uint32_t rightCount;
    std::uint16_t empty;    // the translation is empty (then its neighbours meet: never cut there)
    std::uint16_t gaveUp;   // too large on its own: the piece is translated whole
    std::uint32_t changeCount;
    std::uint32_t uses;     // counted only while a ledger is kept, folded into it now and then
    std::uint32_t finds;    // times found again since it was kept (or last stayed), at most 2^32 - 1
  };

  // `expectedBytes`: about how much text will be cut into runs, to size the arena. `frozen`, when
  // given, holds runs translated before, copied from there the first time they are asked for.
  RunStore(EntryApplier& applier, std::size_t symbolCount, std::size_t storeBytes, std::size_t expectedBytes,
           const FrozenRuns* frozen = nullptr);

  Head HeadOf(RunId run) const {
    Head head;
    std::memcpy(&head, arena_.data() + run, sizeof head);
    return head;
  }
  const char* TranslationOf(RunId run, const Head& head) const {
    return KeyOf(run, head) + Words(head.keySize) * sizeof(std::uint64_t);
  }

  // From now on, the size changes of every run used (CountUse) go to `ledger`: each run counts
  // its uses, and Fold adds them up, as does Forget.
  void KeepLedger(SizeLedger* ledger) { ledger_ = ledger; }
  void CountUse(RunId run) {
    const std::uint32_t uses = UsesOf(run) + 1;
    SetUses(run, uses);
    if (uses == std::numeric_limits<std::uint32_t>::max()) FoldRun(run);
  }
  // Adds the size changes of the runs used since the last time to the ledger.
  void Fold();

  // Calls change(entry, delta) for every entry that changes the size of the run on its own.
  template <class Change>
  void ForEachSizeChange(RunId run, const Head& head, Change change) const {
    const std::uint64_t* word = EdgesOf(run) + head.leftCount + head.rightCount;
    for (std::uint32_t k = 0; k < head.changeCount; ++k, ++word)
      change(static_cast<std::size_t>(*word >> 32), static_cast<std::int32_t>(static_cast<std::uint32_t>(*word)));
  }

  // 64 bits spread over all their places, whatever the width of the standard library's hash
  // (32 bits in WebAssembly): slots come from the high bits, tags from the high half.
  static std::uint64_t Hash(std::string_view text) {
    std::uint64_t h = std::hash<std::string_view>{}(text);
    h = (h ^ (h >> 31)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }

  // The run of `text` (bytes of the source; `hash` its Hash), translated the first time it is
  // asked for. The run of one character is looked up by its symbol.
  RunId RunOf(std::string_view text, std::uint64_t hash);
  RunId RunOf(std::string_view text) { return RunOf(text, Hash(text)); }
  RunId RunOfSymbol(Symbol symbol, std::string_view text) {
    RunId& known = symbolRuns_[symbol];
    if (known == kUnknown)
      known = RunOf(text);
    else
      CountFind(known);
    return known;
  }

  // Makes room for `more` runs in the table, so that looking them up moves nothing.
  void MakeRoom(std::size_t more) {
    if (4 * (runCount_ + more) > 3 * slots_.size()) GrowTable(more);
  }
  // When the runs kept take more than the store's bytes, forgets all but those found most often
  // (see above). Every RunId given before may then stand for another run.
  void ForgetIfFull() {
    if (arena_.size() * sizeof(std::uint64_t) > storeBytes_) Forget();
  }

  // Start fetching what looking up a run will read.
  void PrefetchSlot(std::uint64_t hash) const { Prefetch(&slots_[SlotOf(hash)]); }
  void PrefetchRun(Symbol symbol) const {
    if (const RunId known = symbolRuns_[symbol]; known != kUnknown) Prefetch(arena_.data() + known);
  }
  void PrefetchRun(std::uint64_t hash) const {
    const Slot& slot = slots_[SlotOf(hash)];
    if (slot.tag != Tag(hash)) return;
    Prefetch(arena_.data() + slot.run);
    Prefetch(arena_.data() + slot.run + 8);
  }

  // Calls meet(right end of `a`, left end of `b`, from, to) for each stretch of entries
  // [from, to) during which those two symbols stand side by side (both runs as they change on
  // their own; `to` is kNever for the last), until it returns true; gives whether one did.
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
  template <class Meet>
  bool AnyMeeting(RunId a, RunId b, Meet meet) const {
    const Head left = HeadOf(a);
    const Head right = HeadOf(b);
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

 private:
  friend class FrozenRuns;
  static constexpr std::size_t kHeadWords = sizeof(Head) / sizeof(std::uint64_t);
  static constexpr std::size_t Words(std::size_t bytes) { return (bytes + 7) / 8; }
  const std::uint64_t* EdgesOf(RunId run) const { return arena_.data() + run + kHeadWords; }
  const char* KeyOf(RunId run, const Head& head) const {
    return reinterpret_cast<const char*>(EdgesOf(run) + head.leftCount + head.rightCount + head.changeCount);
  }

  struct Slot {
    std::uint32_t tag = 0;  // high bits of the hash, never 0; 0: the slot is free
    RunId run = kUnknown;
  };
  static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32) | 1; }
  // A run's first slot comes from the high bits of its hash, which its tag keeps: the table
  // grows without reading any run's text again. (The bit that the tag sets is never among them
  // while the table has at most 2^31 slots.)
  std::size_t SlotOf(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> slotShift_); }
  std::size_t SlotOfTag(std::uint32_t tag) const { return SlotOf(static_cast<std::uint64_t>(tag) << 32); }

  RunId TranslateAndKeep(std::string_view text);
  // Keeps a copy of `record` (of a run translated before) as a run of its own.
  RunId Keep(const std::uint64_t* record);
  void FoldRun(RunId run);
  char* UsesAt(RunId run) { return reinterpret_cast<char*>(arena_.data() + run) + offsetof(Head, uses); }
  std::uint32_t UsesOf(RunId run) {
    std::uint32_t uses;
    std::memcpy(&uses, UsesAt(run), sizeof uses);
    return uses;
  }
  void SetUses(RunId run, std::uint32_t uses) { std::memcpy(UsesAt(run), &uses, sizeof uses); }
  char* FindsAt(RunId run) { return reinterpret_cast<char*>(arena_.data() + run) + offsetof(Head, finds); }
  void CountFind(RunId run) {
    std::uint32_t finds;
    std::memcpy(&finds, FindsAt(run), sizeof finds);
    finds += finds != std::numeric_limits<std::uint32_t>::max();
    std::memcpy(FindsAt(run), &finds, sizeof finds);
  }
  std::size_t WordsOf(const Head& head) const {
    return kHeadWords + head.leftCount + head.rightCount + head.changeCount + Words(head.keySize) + Words(head.textSize);
  }
  void GrowTable(std::size_t more);
  void Forget();

  EntryApplier& applier_;
  const FrozenRuns* frozen_;
  SizeLedger* ledger_ = nullptr;
  std::size_t storeBytes_;
  std::vector<std::uint64_t> arena_;
  std::vector<RunId> symbolRuns_;  // per symbol of patterns: the run of that one character
  std::vector<Slot> slots_;        // the runs by their text, open addressing
  int slotShift_ = 63;             // 64 - log2(slots_.size())
  std::size_t runCount_ = 0;
  std::string translation_;
};

}  // namespace teochew::engine
