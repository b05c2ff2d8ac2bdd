/*
 * Keeps each distinct run once, as a record in a word arena, and finds it by an open-addressed
 * table whose slots hold a tag and the record's offset. RunOf probes the table; on a miss it
 * either copies a frozen record (Keep) or has the applier translate the run (TranslateAndKeep),
 * and the new record is appended to the arena. Use counts go into the ledger through FoldRun and
 * Fold. Forget folds them first, then compacts the arena to the runs found most often and refills
 * the table, so every earlier RunId loses its meaning. FrozenRuns::Build runs a private store over
 * every entry's pattern and copies the records that did not give up into a read-only arena with a
 * table at most half full; FromImage checks such an arena before Find probes it.
 */
#include "RunStore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include "Utf8.h"

#include "LargeBuffer.h"
#include "engine/Bytes.h"

namespace teochew::engine {

// The arena reserves min(1.25 × storeBytes, expectedBytes) bytes as words; e.g. storeBytes 8 MiB
// and expectedBytes 100 MiB give 10 MiB, or 1,310,720 words. With expectedBytes 0, as in Build,
// nothing is reserved up front.
RunStore::RunStore(EntryApplier& applier, std::size_t symbolCount, std::size_t storeBytes,
                   std::size_t expectedBytes, const FrozenRuns* frozen)
    : applier_(applier), frozen_(frozen), storeBytes_(storeBytes) {
  // slots_ starts empty, so the first MakeRoom (4·1 > 3·0) grows the table to 64 slots.
  symbolRuns_.assign(symbolCount, kUnknown);
  // The arena passes the store's bytes by up to a piece's runs before they are forgotten.
  ReserveLarge(arena_, std::min(storeBytes + storeBytes / 4, expectedBytes) / sizeof(std::uint64_t));
}

RunStore::RunId RunStore::RunOf(std::string_view text, std::uint64_t hash) {
  // Room is made before probing because the free slot where the probe stops is the one filled at
  // the end; growing the table later would move runs and leave `i` stale.
  MakeRoom(1);
  // The tag is the hash's high half with bit 0 set, so it is never 0, which marks a free slot.
  const std::uint32_t tag = Tag(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = SlotOf(hash);
  for (;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.tag == 0) break;
    // Only slots with an equal tag are worth comparing byte for byte.
    if (slot.tag != tag) continue;
    const Head head = HeadOf(slot.run);
    if (head.keySize == text.size() && SameBytes(KeyOf(slot.run, head), text.data(), text.size())) {
      // Finds count lookups after the first, so a run seen only once keeps 0 and is dropped by
      // Forget.
      CountFind(slot.run);
      return slot.run;
    }
  }
  // The frozen store is probed with the same hash; its record is copied with its counts cleared,
  // so the applier is not run at all.
  const std::uint64_t* frozen = frozen_ != nullptr ? frozen_->Find(text, hash) : nullptr;
  const RunId id = frozen != nullptr ? Keep(frozen) : TranslateAndKeep(text);
  // `i` is still the free slot the probe ended on: neither Keep nor TranslateAndKeep touches
  // slots_.
  slots_[i] = Slot{tag, id};
  ++runCount_;
  return id;
}

RunStore::RunId RunStore::TranslateAndKeep(std::string_view text) {
  Head head{};
  head.keySize = static_cast<std::uint32_t>(text.size());
  translation_.clear();
  std::size_t leftCount = 0, rightCount = 0, changeCount = 0;
  // A run that gave up is still kept (head and key only, all counts 0), so a later lookup learns
  // at once that its piece goes whole, without translating it again.
  if (!applier_.TranslateLoneRun(text)) {
    head.gaveUp = 1;
  } else {
    applier_.Index().AppendText(applier_.Symbols().data(), applier_.Symbols().size(), translation_);
    head.textSize = static_cast<std::uint32_t>(translation_.size());
    head.growth = applier_.Growth();
    head.empty = applier_.Symbols().empty();
    leftCount = applier_.LeftEdges().size();
    rightCount = applier_.RightEdges().size();
    head.leftCount = static_cast<std::uint32_t>(leftCount);
    head.rightCount = static_cast<std::uint32_t>(rightCount);
    changeCount = applier_.SizeChanges().size();
    head.changeCount = static_cast<std::uint32_t>(changeCount);
  }
  const std::size_t id = arena_.size();
  // Head is 40 bytes, or 5 words. With 1 left edge, 2 right edges, 1 size change, a 5-byte key (1
  // word) and a 9-byte translation (2 words), the record takes 5 + 1 + 2 + 1 + 1 + 2 = 12 words.
  const std::size_t words = kHeadWords + leftCount + rightCount + changeCount + Words(text.size()) + Words(translation_.size());
  // Capacity at least doubles, or grows to exactly what is needed when that is more.
  if (id + words > arena_.capacity()) ReserveLarge(arena_, std::max(2 * arena_.capacity(), id + words));
  // resize zero-fills the new words, so the padding after the key and after the translation is
  // zero.
  arena_.resize(id + words);
  std::memcpy(arena_.data() + id, &head, sizeof head);
  std::uint64_t* edge = arena_.data() + id + kHeadWords;
  for (std::size_t k = 0; k < leftCount; ++k) {
    const EntryApplier::Edge e = applier_.LeftEdges()[k];
    *edge++ = static_cast<std::uint64_t>(e.time) << 32 | e.symbol;
  }
  for (std::size_t k = 0; k < rightCount; ++k) {
    const EntryApplier::Edge e = applier_.RightEdges()[k];
    *edge++ = static_cast<std::uint64_t>(e.time) << 32 | e.symbol;
  }
  for (std::size_t k = 0; k < changeCount; ++k) {
    const EntryApplier::SizeChange c = applier_.SizeChanges()[k];
    *edge++ = static_cast<std::uint64_t>(c.entry) << 32 | static_cast<std::uint32_t>(c.delta);
  }
  char* bytes = reinterpret_cast<char*>(edge);
  std::memcpy(bytes, text.data(), text.size());
  // The translation starts at the first word after the padded key, where TranslationOf looks for
  // it; an empty translation copies nothing.
  if (head.textSize != 0)
    std::memcpy(bytes + Words(text.size()) * sizeof(std::uint64_t), translation_.data(), translation_.size());
  return static_cast<RunId>(id);
}

// Copies a whole record word for word, then clears uses and finds, so this store's counting starts
// from zero.
RunStore::RunId RunStore::Keep(const std::uint64_t* record) {
  Head head;
  std::memcpy(&head, record, sizeof head);
  const std::size_t id = arena_.size();
  const std::size_t words = WordsOf(head);
  if (id + words > arena_.capacity()) ReserveLarge(arena_, std::max(2 * arena_.capacity(), id + words));
  arena_.insert(arena_.end(), record, record + words);
  head.uses = 0;
  head.finds = 0;
  std::memcpy(arena_.data() + id, &head, sizeof head);
  return static_cast<RunId>(id);
}

// Starts from at least 64 slots, or double the current size, and doubles until the runs plus
// `more` fill at most three quarters; e.g. 48 runs in 64 slots with more = 1 gives 4·49 = 196 ≤
// 384, so 128 slots.
void RunStore::GrowTable(std::size_t more) {
  std::size_t capacity = std::max<std::size_t>(64, slots_.size() * 2);
  while (4 * (runCount_ + more) > 3 * capacity) capacity *= 2;
  std::vector<Slot> old(capacity, Slot{});
  old.swap(slots_);
  // For 128 slots, countr_zero is 7 and the shift is 57: the first slot is the hash's top 7 bits.
  slotShift_ = 64 - std::countr_zero(capacity);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.tag == 0) continue;
    // Slots are recomputed from the tag alone; with at most 2^31 slots the shift is at least 33,
    // so the tag's forced low bit (hash bit 32) never affects the slot.
    std::size_t i = SlotOfTag(slot.tag);
    while (slots_[i].tag != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// Adds each size change times the uses to the ledger, then zeroes the uses so they are never added
// twice; e.g. delta −2 with 3 uses adds −6 to that entry. Without a ledger the uses are left as
// they are.
void RunStore::FoldRun(RunId run) {
  const Head head = HeadOf(run);
  if (head.uses == 0 || ledger_ == nullptr) return;
  const std::int64_t uses = head.uses;
  ForEachSizeChange(run, head, [&](std::size_t entry, std::int32_t delta) { ledger_->Add(entry, delta * uses); });
  SetUses(run, 0);
}

void RunStore::Fold() {
  if (ledger_ == nullptr) return;
  // Records differ in length, so the walk steps by each record's own word count.
  for (std::size_t run = 0; run < arena_.size();) {
    FoldRun(static_cast<RunId>(run));
    run += WordsOf(HeadOf(static_cast<RunId>(run)));
  }
}

// The runs found again at least 2^(b-1) times (those whose count of finds is b bits wide or
// wider) stay, moved to the front of the arena in their order, with their counts of finds
// started over; the smallest such b for which they take at most half the store's bytes (none
// stay when even the widest counts take more). The table is filled again with them alone.
void RunStore::Forget() {
  // Folding first keeps the uses of runs about to be dropped from being lost to the ledger.
  Fold();
  // bit_width of a 32-bit count is 0 to 32: 33 buckets.
  constexpr std::size_t kWidths = std::numeric_limits<std::uint32_t>::digits + 1;
  std::array<std::size_t, kWidths> wordsOfWidth{};
  for (std::size_t run = 0; run < arena_.size();) {
    const Head head = HeadOf(static_cast<RunId>(run));
    wordsOfWidth[static_cast<std::size_t>(std::bit_width(head.finds))] += WordsOf(head);
    run += WordsOf(head);
  }
  std::size_t least = kWidths;  // the narrowest width that stays
  // Widths are summed from the widest down, stopping before half the store is passed. E.g. with
  // half the store 512 KiB, widths 32..3 take 400 KiB and width 2 would bring 600 KiB, so least =
  // 3 and runs found at least 4 times stay. Width 0 is never kept.
  for (std::size_t width = kWidths - 1, words = 0; width >= 1; --width) {
    words += wordsOfWidth[width];
    if (words * sizeof(std::uint64_t) > storeBytes_ / 2) break;
    least = width;
  }
  // The table keeps its size: it fills up again as quickly as it did the first time.
  std::fill(slots_.begin(), slots_.end(), Slot{});
  // Single-character runs that stay are found again through RunOf by their text, which refills
  // their symbol entries.
  std::fill(symbolRuns_.begin(), symbolRuns_.end(), kUnknown);
  runCount_ = 0;
  const std::size_t mask = slots_.size() - 1;
  std::size_t kept = 0;
  for (std::size_t run = 0; run < arena_.size();) {
    Head head = HeadOf(static_cast<RunId>(run));
    const std::size_t words = WordsOf(head);
    if (static_cast<std::size_t>(std::bit_width(head.finds)) >= least) {
      head.finds = 0;
      // memmove, since the kept prefix can overlap the record being moved; records keep their
      // order.
      std::memmove(arena_.data() + kept, arena_.data() + run, words * sizeof(std::uint64_t));
      std::memcpy(arena_.data() + kept, &head, sizeof head);
      const auto id = static_cast<RunId>(kept);
      // Slots hold no hash, so it is computed again from the kept key.
      const std::uint64_t hash = Hash(std::string_view(KeyOf(id, head), head.keySize));
      std::size_t i = SlotOf(hash);
      while (slots_[i].tag != 0) i = (i + 1) & mask;
      slots_[i] = Slot{Tag(hash), id};
      ++runCount_;
      kept += words;
    }
    run += words;
  }
  arena_.resize(kept);
}

FrozenRuns FrozenRuns::Build(const PatternIndex& index, const EntryTable& table) {
  const ApplyLimits limits;
  EntryApplier applier(index, table, limits);
  // ForgetIfFull is never called here, so every run translated stays in the arena for copying.
  RunStore store(applier, index.PatternSymbols(), std::numeric_limits<std::size_t>::max() / 2, 0);
  FrozenRuns frozen;
  std::string text;
  for (std::size_t entry = 0; entry < table.Size(); ++entry) {
    const EntrySymbols e = table.Symbols(entry);
    // An entry with an empty pattern, or whose replacement equals its pattern, cannot change a
    // text, so it gets no run.
    if (e.patternSize == 0 || (e.patternSize == e.replacementSize && std::equal(e.pattern, e.pattern + e.patternSize, e.replacement)))
      continue;
    text.clear();
    index.AppendText(e.pattern, e.patternSize, text);
    const std::size_t before = store.runCount_;
    const RunStore::RunId run = store.RunOf(text);
    // A changed runCount_ means RunOf translated a new run rather than finding one; only runs that
    // did not give up raise peakBytes_, which UsableWith compares with maxOutputBytes.
    if (store.runCount_ != before && !store.HeadOf(run).gaveUp)
      frozen.peakBytes_ = std::max<std::uint64_t>(frozen.peakBytes_, applier.PeakBytes());
  }
  // The records that did not give up, one after another, and a table of them at most half full.
  std::vector<std::uint64_t> arena;
  std::vector<std::size_t> starts;
  for (std::size_t run = 0; run < store.arena_.size();) {
    RunStore::Head head = store.HeadOf(static_cast<RunStore::RunId>(run));
    const std::size_t words = store.WordsOf(head);
    if (!head.gaveUp) {
      starts.push_back(arena.size());
      arena.insert(arena.end(), store.arena_.begin() + static_cast<std::ptrdiff_t>(run),
                   store.arena_.begin() + static_cast<std::ptrdiff_t>(run + words));
      head.uses = head.finds = 0;
      std::memcpy(arena.data() + starts.back(), &head, sizeof head);
    }
    run += words;
  }
  // Slots hold a record's start in 32 bits. When the arena is larger, an empty FrozenRuns is
  // returned, which UsableWith refuses because count_ is 0.
  if (arena.size() > std::numeric_limits<RunStore::RunId>::max()) return FrozenRuns();
  // A power of two, at least 16 and at least twice the records; e.g. 10 records give 32 slots.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * starts.size()));
  std::vector<std::uint64_t> slots(capacity, 0);
  frozen.shift_ = 64 - std::countr_zero(capacity);
  for (const std::size_t start : starts) {
    RunStore::Head head;
    std::memcpy(&head, arena.data() + start, sizeof head);
    const auto* key = reinterpret_cast<const char*>(arena.data() + start + RunStore::kHeadWords + head.leftCount +
                                                    head.rightCount + head.changeCount);
    const std::uint64_t hash = RunStore::Hash(std::string_view(key, head.keySize));
    std::size_t i = static_cast<std::size_t>(hash >> frozen.shift_);
    while (slots[i] != 0) i = (i + 1) & (capacity - 1);
    // A nonzero tag keeps every filled slot nonzero; the record's start goes in the low 32 bits.
    slots[i] = static_cast<std::uint64_t>(RunStore::Tag(hash)) << 32 | start;
  }
  frozen.arena_.append(arena.begin(), arena.end());
  frozen.slots_.append(slots.begin(), slots.end());
  frozen.count_ = starts.size();
  return frozen;
}

// Parts in a fixed order: one number, the peak bytes; then the arena and the slots, as FromImage
// expects them.
IndexImage FrozenRuns::Image() const {
  IndexImage image;
  image.numbers = {peakBytes_};
  image.arrays = {ImageArray::Of(arena_.data(), arena_.size()), ImageArray::Of(slots_.data(), slots_.size())};
  return image;
}

FrozenRuns FrozenRuns::FromImage(const IndexImage& image, std::size_t entries) {
  const auto damaged = [](const char* what) { throw std::invalid_argument(std::string("the runs ") + what); };
  if (image.numbers.size() != 1 || image.arrays.size() != 2) damaged("have the wrong number of parts");
  if (image.arrays[0].elementSize != 8 || image.arrays[1].elementSize != 8) damaged("have parts of the wrong size");
  FrozenRuns frozen;
  frozen.peakBytes_ = image.numbers[0];
  frozen.arena_ = IndexArray<std::uint64_t>::View(static_cast<const std::uint64_t*>(image.arrays[0].data), image.arrays[0].count);
  frozen.slots_ = IndexArray<std::uint64_t>::View(static_cast<const std::uint64_t*>(image.arrays[1].data), image.arrays[1].count);
  const IndexArray<std::uint64_t>& arena = frozen.arena_;
  const IndexArray<std::uint64_t>& slots = frozen.slots_;
  if (arena.size() > std::numeric_limits<RunStore::RunId>::max()) damaged("take too much room");
  // Every record fits, one after the other, to the end; each is a run that did not give up, with
  // an edge at each end, size changes of entries that are there, and text that is UTF-8.
  std::vector<bool> start(arena.size(), false);
  for (std::size_t at = 0; at < arena.size();) {
    if (arena.size() - at < RunStore::kHeadWords) damaged("end inside a record");
    RunStore::Head head;
    std::memcpy(&head, arena.data() + at, sizeof head);
    // Summed in 64 bits, so huge counts in a damaged head cannot wrap and slip past the check that
    // follows.
    const std::uint64_t words = std::uint64_t{RunStore::kHeadWords} + head.leftCount + head.rightCount +
                                head.changeCount + RunStore::Words(head.keySize) + RunStore::Words(head.textSize);
    if (words > arena.size() - at) damaged("end inside a record");
    // AnyMeeting reads the first left and first right edge of a run, so each record needs both.
    if (head.gaveUp != 0 || head.leftCount == 0 || head.rightCount == 0 || head.keySize == 0)
      damaged("hold a record that is not a translated run");
    const std::uint64_t* change = arena.data() + at + RunStore::kHeadWords + head.leftCount + head.rightCount;
    for (std::uint32_t k = 0; k < head.changeCount; ++k)
      if ((change[k] >> 32) >= entries) damaged("change the size of an entry that is not there");
    const auto* key = reinterpret_cast<const char*>(change + head.changeCount);
    const char* translation = key + RunStore::Words(head.keySize) * 8;
    if (FindInvalidUtf8(std::string_view(key, head.keySize)) || FindInvalidUtf8(std::string_view(translation, head.textSize)))
      damaged("hold text that is not UTF-8");
    // Record starts are marked so that a slot pointing into the middle of a record is refused.
    start[at] = true;
    at += static_cast<std::size_t>(words);
    ++frozen.count_;
  }
  if (!slots.empty()) {
    // Probing wraps with size − 1 as a mask, which needs a power of two.
    if ((slots.size() & (slots.size() - 1)) != 0) damaged("have a table of the wrong size");
    bool free = false;
    for (const std::uint64_t slot : slots) {
      if (slot == 0) {
        free = true;
        continue;
      }
      const std::uint64_t run = slot & 0xFFFFFFFFu;
      if (run >= arena.size() || !start[run]) damaged("have a slot that names no record");
    }
    // Find's probe ends only at a free slot, so a full table could loop forever on a text it
    // lacks.
    if (!free) damaged("have a table with no free slot");
    frozen.shift_ = 64 - std::countr_zero(slots.size());
  } else if (!arena.empty()) {
    damaged("have records and no table");
  }
  return frozen;
}

// Needs at least one record; a lone run may span kRunSymbols symbols, and output may reach the
// peak seen while building.
bool FrozenRuns::UsableWith(const ApplyLimits& limits) const {
  return count_ != 0 && limits.largePieceCharacters >= EntryApplier::kRunSymbols && limits.maxOutputBytes >= peakBytes_;
}

// Probes as Build filled the table: first slot from the hash's top bits, tag in the slot's high
// half, the key compared only on an equal tag, and a miss at the first free slot.
const std::uint64_t* FrozenRuns::Find(std::string_view text, std::uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  const std::uint64_t tag = RunStore::Tag(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash >> shift_);; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return nullptr;
    if ((slot >> 32) != tag) continue;
    const std::uint64_t* record = arena_.data() + (slot & 0xFFFFFFFFu);
    RunStore::Head head;
    std::memcpy(&head, record, sizeof head);
    const auto* key = reinterpret_cast<const char*>(record + RunStore::kHeadWords + head.leftCount + head.rightCount +
                                                    head.changeCount);
    if (head.keySize == text.size() && std::memcmp(key, text.data(), text.size()) == 0) return record;
  }
}

}  // namespace teochew::engine
