#include "StreamTranslator.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "CompiledDictionary.h"
#include "PatternIndex.h"
#include "Platform.h"
#include "engine/EntryTable.h"
#include "engine/PieceTranslator.h"
#include "engine/SizeLedger.h"
#include "engine/SizeLimit.h"
#include "engine/Stretches.h"

namespace teochew {

// The limit holds for the whole text after every entry. The whole text's size after an entry is
// the sum of its stretches' sizes then, none of them negative: once the stretches so far pass the
// limit after some entry, the whole text does. As in ApplyEntries, the stretches' growth added up
// bounds every step; only when the bound passes the limit are the sizes after each entry rebuilt,
// from the ledgers that every thread keeps of the size changes of everything it translated.
namespace {

// The store of runs of each thread is the one part of the memory that would grow with the text:
// a smaller one than ApplyEntries keeps, so that memory stays within a bound whatever the text's
// length.
constexpr std::size_t kStreamRunStoreBytes = std::size_t{1} << 24;

ApplyLimits StreamLimits(ApplyLimits limits) {
  limits.runStoreBytes = std::min(limits.runStoreBytes, kStreamRunStoreBytes);
  return limits;
}

}  // namespace

struct StreamTranslator::State {
  State(std::shared_ptr<const CompiledDictionary> d, const ApplyLimits& l)
      : limits(StreamLimits(l)), dictionary(std::move(d)), index(dictionary->Index()), table(dictionary->Table()) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned t = 0; t < threads; ++t) {
      ledgers.push_back(std::make_unique<engine::SizeLedger>(table.Size()));
      // A stream goes on for as long as its input: each store of runs is sized at once for
      // all it may hold, so that it never moves (and is never held twice while it moves).
      owned.push_back(std::make_unique<engine::PieceTranslator>(index, table, limits, 2 * limits.runStoreBytes,
                                                                dictionary->RunsFor(limits)));
      owned.back()->KeepLedger(ledgers.back().get());
      translators.push_back(owned.back().get());
    }
  }

  const ApplyLimits limits;
  const std::shared_ptr<const CompiledDictionary> dictionary;
  const PatternIndex& index;
  const engine::EntryTable& table;
  std::vector<std::unique_ptr<engine::SizeLedger>> ledgers;
  std::vector<std::unique_ptr<engine::PieceTranslator>> owned;
  std::vector<engine::PieceTranslator*> translators;
  std::size_t input = 0;
  std::size_t output = 0;
  WideInt growth = 0;
};

StreamTranslator::StreamTranslator(const std::vector<Entry>& entries, const ApplyLimits& limits)
    : StreamTranslator(std::make_shared<const CompiledDictionary>(entries), limits) {}

StreamTranslator::StreamTranslator(std::shared_ptr<const CompiledDictionary> dictionary, const ApplyLimits& limits)
    : state_(std::make_unique<State>(std::move(dictionary), limits)) {}

StreamTranslator::~StreamTranslator() = default;

std::size_t StreamTranslator::InputBytes() const { return state_->input; }

std::size_t StreamTranslator::LastCut(std::string_view text, std::size_t from) const {
  const std::size_t at = state_->index.LastSeparatorsAt(text, from);
  return at == PatternIndex::kNone ? 0 : at;
}

void StreamTranslator::Translate(std::string_view stretch, const std::function<void(std::string_view)>& write) {
  State& s = *state_;
  const ApplyLimits& limits = s.limits;
  if (stretch.size() > limits.maxOutputBytes - std::min(s.input, limits.maxOutputBytes)) engine::ThrowTooLarge(limits);
  s.input += stretch.size();
  if (stretch.empty()) return;

  std::vector<engine::Stretch> stretches;
  if (stretch.size() < limits.parallelSourceBytes || s.translators.size() == 1) {
    stretches.push_back(engine::Stretch{0, stretch.size(), {}, 0});
    engine::TranslateStretch(stretch, s.index, *s.translators.front(), stretches.front(), limits);
  } else {
    const std::size_t threads = s.translators.size();
    const std::size_t smallest = std::max<std::size_t>(1, limits.parallelSourceBytes / 16);
    const std::size_t count = std::clamp<std::size_t>(stretch.size() / smallest, 1, 16 * threads);
    stretches = engine::CutIntoStretches(stretch, s.index, count);
    engine::TranslateInParallel(stretch, s.index, s.translators, limits, stretches);
  }
  for (const engine::Stretch& part : stretches) {
    s.growth += static_cast<WideInt>(part.growth);
    s.output += part.out.size();
  }
  if (s.output > limits.maxOutputBytes) engine::ThrowTooLarge(limits);
  const WideInt limit = static_cast<WideInt>(limits.maxOutputBytes);
  if (static_cast<WideInt>(s.input) + s.growth > limit) {
    for (engine::PieceTranslator* translator : s.translators) translator->FoldLedger();
    std::vector<const engine::SizeLedger*> ledgers;
    for (const auto& ledger : s.ledgers) ledgers.push_back(ledger.get());
    if (engine::SizeLedger::PassesLimit(static_cast<WideInt>(s.input), ledgers, limit)) engine::ThrowTooLarge(limits);
  }
  for (engine::Stretch& part : stretches) {
    write(part.out);
    std::string().swap(part.out);
  }
}

}  // namespace teochew
