#include "GrowthGuard.h"

#include "Platform.h"
#include "engine/PieceTable.h"
#include "engine/SizeLimit.h"

namespace teochew::engine {

namespace {

// Adds up the size changes of the pieces by entry, each counted as often as its piece occurs.
class ChangesByEntry final : public SizeChangeLog {
 public:
  explicit ChangesByEntry(std::size_t entryCount) : byEntry_(entryCount, 0) {}
  void Changed(std::size_t entry, std::int64_t delta) override {
    byEntry_[entry] += static_cast<WideInt>(delta) * static_cast<WideInt>(uses_);
  }
  void CountEach(std::size_t uses) { uses_ = uses; }
  const std::vector<WideInt>& ByEntry() const { return byEntry_; }

 private:
  std::vector<WideInt> byEntry_;
  std::size_t uses_ = 1;
};

}  // namespace

// Pieces are translated one after another, so the whole text never exists at an intermediate
// step. When even all the growth added up stays within the limit, no step can pass it; otherwise
// (rarely) the distinct pieces are translated again, whole, and the size of the whole text after
// each entry is rebuilt from their size changes, each counted as often as its piece occurs.
void CheckEveryStep(std::string_view source, const std::vector<Stretch>& stretches, const PatternIndex& index,
                    PieceTranslator& translator, std::size_t entryCount, const ApplyLimits& limits) {
  const WideInt limit = static_cast<WideInt>(limits.maxOutputBytes);
  WideInt bound = static_cast<WideInt>(source.size());
  for (const Stretch& s : stretches) bound += static_cast<WideInt>(s.growth);
  if (bound <= limit) return;

  PieceTable pieces;
  for (std::size_t at = index.PatternCharacterAt(source, 0); at < source.size();) {
    const std::size_t end = index.SeparatorAt(source, at);
    const auto [known, fresh] = pieces.Insert(source.substr(at, end - at), PieceResult{});
    if (!fresh) ++known->uses;
    at = index.PatternCharacterAt(source, end);
  }
  ChangesByEntry changes(entryCount);
  std::string scratch;
  pieces.ForEach([&](std::string_view piece, const PieceResult& p) {
    scratch.clear();
    changes.CountEach(p.uses);
    translator.TranslateWhole(piece, scratch, &changes);
  });
  WideInt size = static_cast<WideInt>(source.size());
  for (const WideInt delta : changes.ByEntry()) {
    size += delta;
    if (size > limit) ThrowTooLarge(limits);
  }
}

}  // namespace teochew::engine
