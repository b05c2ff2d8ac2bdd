#include "RunStore.h"

#include <algorithm>
#include <array>
#include <bit>

#include "LargeBuffer.h"
#include "engine/Bytes.h"

namespace teochew::engine {

RunStore::RunStore(EntryApplier& applier, std::size_t symbolCount, std::size_t storeBytes,
                   std::size_t expectedBytes)
    : applier_(applier), storeBytes_(storeBytes) {
  symbolRuns_.assign(symbolCount, kUnknown);
  // The arena passes the store's bytes by up to a piece's runs before they are forgotten.
  ReserveLarge(arena_, std::min(storeBytes + storeBytes / 4, expectedBytes) / sizeof(std::uint64_t));
}

RunStore::RunId RunStore::RunOf(std::string_view text, std::uint64_t hash) {
  MakeRoom(1);
  const std::uint32_t tag = Tag(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = SlotOf(hash);
  for (;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.tag == 0) break;
    if (slot.tag != tag) continue;
    const Head head = HeadOf(slot.run);
    if (head.keySize == text.size() && SameBytes(KeyOf(slot.run, head), text.data(), text.size())) {
      CountFind(slot.run);
      return slot.run;
    }
  }
  const RunId id = TranslateAndKeep(text);
  slots_[i] = Slot{tag, id};
  ++runCount_;
  return id;
}

RunStore::RunId RunStore::TranslateAndKeep(std::string_view text) {
  Head head{};
  head.keySize = static_cast<std::uint32_t>(text.size());
  translation_.clear();
  std::size_t leftCount = 0, rightCount = 0, changeCount = 0;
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
  const std::size_t words = kHeadWords + leftCount + rightCount + changeCount + Words(text.size()) + Words(translation_.size());
  if (id + words > arena_.capacity()) ReserveLarge(arena_, std::max(2 * arena_.capacity(), id + words));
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
  if (head.textSize != 0)
    std::memcpy(bytes + Words(text.size()) * sizeof(std::uint64_t), translation_.data(), translation_.size());
  return static_cast<RunId>(id);
}

void RunStore::GrowTable(std::size_t more) {
  std::size_t capacity = std::max<std::size_t>(64, slots_.size() * 2);
  while (4 * (runCount_ + more) > 3 * capacity) capacity *= 2;
  std::vector<Slot> old(capacity, Slot{});
  old.swap(slots_);
  slotShift_ = 64 - std::countr_zero(capacity);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.tag == 0) continue;
    std::size_t i = SlotOfTag(slot.tag);
    while (slots_[i].tag != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void RunStore::FoldRun(RunId run) {
  const Head head = HeadOf(run);
  if (head.uses == 0 || ledger_ == nullptr) return;
  const std::int64_t uses = head.uses;
  ForEachSizeChange(run, head, [&](std::size_t entry, std::int32_t delta) { ledger_->Add(entry, delta * uses); });
  SetUses(run, 0);
}

void RunStore::Fold() {
  if (ledger_ == nullptr) return;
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
  Fold();
  constexpr std::size_t kWidths = std::numeric_limits<std::uint32_t>::digits + 1;
  std::array<std::size_t, kWidths> wordsOfWidth{};
  for (std::size_t run = 0; run < arena_.size();) {
    const Head head = HeadOf(static_cast<RunId>(run));
    wordsOfWidth[static_cast<std::size_t>(std::bit_width(head.finds))] += WordsOf(head);
    run += WordsOf(head);
  }
  std::size_t least = kWidths;  // the narrowest width that stays
  for (std::size_t width = kWidths - 1, words = 0; width >= 1; --width) {
    words += wordsOfWidth[width];
    if (words * sizeof(std::uint64_t) > storeBytes_ / 2) break;
    least = width;
  }
  // The table keeps its size: it fills up again as quickly as it did the first time.
  std::fill(slots_.begin(), slots_.end(), Slot{});
  std::fill(symbolRuns_.begin(), symbolRuns_.end(), kUnknown);
  runCount_ = 0;
  const std::size_t mask = slots_.size() - 1;
  std::size_t kept = 0;
  for (std::size_t run = 0; run < arena_.size();) {
    Head head = HeadOf(static_cast<RunId>(run));
    const std::size_t words = WordsOf(head);
    if (static_cast<std::size_t>(std::bit_width(head.finds)) >= least) {
      head.finds = 0;
      std::memmove(arena_.data() + kept, arena_.data() + run, words * sizeof(std::uint64_t));
      std::memcpy(arena_.data() + kept, &head, sizeof head);
      const auto id = static_cast<RunId>(kept);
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

}  // namespace teochew::engine
