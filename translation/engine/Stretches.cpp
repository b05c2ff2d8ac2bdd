#include "Stretches.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <system_error>
#include <thread>

#include "LargeBuffer.h"
#include "engine/Bytes.h"
#include "engine/PieceTable.h"
#include "engine/SizeLedger.h"
#include "engine/SizeLimit.h"

namespace teochew::engine {

namespace {

// The output written so far by all the threads together, so that they stop as soon as the text
// they make together passes the limit, and whether one of them has failed.
class SharedOutput {
 public:
  explicit SharedOutput(const ApplyLimits& limits) : limits_(limits) {}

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

// Takes down the size changes of the pieces translated whole, to be counted again each time the
// piece repeats, and passes them on to the ledger.
class WholePieceChanges final : public SizeChangeLog {
 public:
  explicit WholePieceChanges(SizeLedger& ledger) : ledger_(ledger) {}
  void Changed(std::size_t entry, std::int64_t delta) override {
    changes_.emplace_back(entry, delta);
    ledger_.Add(entry, delta);
  }
  std::size_t Mark() const { return changes_.size(); }
  void Repeat(std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) ledger_.Add(changes_[k].first, changes_[k].second);
  }

 private:
  SizeLedger& ledger_;
  std::vector<std::pair<std::size_t, std::int64_t>> changes_;
};

// Everything it writes is part of the final text, which the reference would refuse as well once
// it is larger than the limit. Most pieces are translated by runs; those translated whole are
// each translated once. `shared`, when given, hears of the output as it grows.
void TranslateStretchOf(std::string_view source, const PatternIndex& index, PieceTranslator& translator,
                        Stretch& stretch, const ApplyLimits& limits, SharedOutput* shared, double expectedGrowth) {
  constexpr std::size_t kReportEvery = std::size_t{1} << 16;
  constexpr std::size_t kBatch = 16;
  std::string& out = stretch.out;
  ReserveLarge(out, static_cast<std::size_t>(static_cast<double>(stretch.end - stretch.begin) * expectedGrowth));
  PieceTable whole;
  std::optional<WholePieceChanges> wholeChanges;
  if (translator.Ledger() != nullptr) wholeChanges.emplace(*translator.Ledger());
  std::size_t growth = 0;
  std::size_t reported = 0;
  std::vector<std::string_view> pieces;
  std::vector<std::size_t> gaps;  // where the separators before each piece start
  const std::string_view text = source.substr(0, stretch.end);
  for (std::size_t at = stretch.begin; at < stretch.end;) {
    pieces.clear();
    gaps.clear();
    translator.StartBatch();
    while (pieces.size() < kBatch && at < stretch.end) {
      const std::size_t pieceStart = index.PatternCharacterAt(text, at);
      if (pieceStart == stretch.end) break;
      const std::size_t pieceEnd = translator.AddPiece(text, pieceStart);
      gaps.push_back(at);
      pieces.push_back(text.substr(pieceStart, pieceEnd - pieceStart));
      at = pieceEnd;
    }
    if (pieces.empty()) {
      out.append(text.substr(at));
      break;
    }
    translator.Prepare();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const std::string_view piece = pieces[k];
      AppendBytes(out, text.data() + gaps[k], static_cast<std::size_t>(piece.data() - text.data()) - gaps[k]);
      std::size_t pieceGrowth;
      if (translator.TranslateByRuns(k, out)) {
        pieceGrowth = translator.Growth();
      } else {
        const std::size_t mark = wholeChanges ? wholeChanges->Mark() : 0;
        const auto [known, fresh] = whole.Insert(piece, PieceResult{.offset = out.size(), .changes = mark});
        PieceResult& p = *known;
        if (!fresh) {
          out.append(out, p.offset, p.size);
          if (wholeChanges) wholeChanges->Repeat(p.changes, p.changesEnd);
        } else {
          translator.TranslateWhole(piece, out, wholeChanges ? &*wholeChanges : nullptr);
          p.size = out.size() - p.offset;
          p.growth = translator.Growth();
          p.changesEnd = wholeChanges ? wholeChanges->Mark() : 0;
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

}  // namespace

std::vector<Stretch> CutIntoStretches(std::string_view source, const PatternIndex& index, std::size_t count) {
  std::vector<Stretch> stretches;
  std::size_t begin = 0;
  for (std::size_t k = 1; k <= count && begin < source.size(); ++k) {
    std::size_t cut = source.size();
    if (k < count) {
      cut = std::max(begin, source.size() / count * k);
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

void TranslateStretch(std::string_view source, const PatternIndex& index, PieceTranslator& translator,
                      Stretch& stretch, const ApplyLimits& limits) {
  TranslateStretchOf(source, index, translator, stretch, limits, nullptr, 1.0);
}

// Whether the run fails does not depend on which thread gets how far: every thread stops only
// once the text is known to pass the limit at some step, and the reference fails then as well.
void TranslateInParallel(std::string_view source, const PatternIndex& index,
                         const std::vector<PieceTranslator*>& translators, const ApplyLimits& limits,
                         std::vector<Stretch>& stretches) {
  SharedOutput shared(limits);
  std::atomic<std::size_t> next{0};
  auto work = [&](PieceTranslator& translator) {
    try {
      // Room for each stretch's text as the last one grew, so that it is seldom moved.
      double growth = 1.0;
      for (std::size_t k; !shared.Stopped() && (k = next.fetch_add(1)) < stretches.size();) {
        Stretch& stretch = stretches[k];
        TranslateStretchOf(source, index, translator, stretch, limits, &shared, growth);
        growth = static_cast<double>(stretch.out.size()) / static_cast<double>(stretch.end - stretch.begin) * 1.0625;
      }
    } catch (...) {
      shared.Fail(std::current_exception());
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < translators.size(); ++t) helpers.emplace_back(work, std::ref(*translators[t]));
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there are do the work.
  }
  work(*translators.front());
  for (std::thread& helper : helpers) helper.join();
  if (shared.Error()) std::rethrow_exception(shared.Error());
}

}  // namespace teochew::engine
