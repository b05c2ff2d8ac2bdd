#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "EntryApplier.h"
#include "EntryTable.h"
#include "PatternIndex.h"
#include "RunStore.h"
#include "SizeLedger.h"

namespace teochew::engine {

// Translates the pieces of a text, one per thread. A piece is cut into runs where the text on
// the two sides can never make an occurrence of a pattern together, and the runs, which repeat
// far more often than whole pieces, are translated once each (kept in a RunStore); a piece that
// cannot be cut that way is translated whole.
//
// Pieces are taken a batch at a time: StartBatch(), AddPiece for each, then Prepare() looks up
// the first runs of all of them, so that the memory this reads for one piece is on its way while
// another is worked on; then TranslateByRuns(k, out) for each piece of the batch in turn.
//
// Each thread's translator starts on a cache line of its own, so that what its thread writes
// (the applier's and the store's working vectors) never shares a line with the index, the table
// or another thread's translator, all of which the other threads read all the time.
class alignas(64) PieceTranslator {
 public:
  // `expectedBytes`: about how much text it will translate, to size its store of runs.
  // `frozen`, when given, holds runs translated before (see FrozenRuns).
  PieceTranslator(const PatternIndex& index, const EntryTable& table, const ApplyLimits& limits,
                  std::size_t expectedBytes, const FrozenRuns* frozen = nullptr);

  void StartBatch();
  // Adds the piece that starts at `start` in `text` (on a character of some pattern) to the
  // batch, and gives where it ends: where the next separator starts, or text.size().
  std::size_t AddPiece(std::string_view text, std::size_t start);
  void Prepare();
  // Appends the translation of piece `k` of the batch to `out`, by way of its runs. Growth() is
  // then the growth of the runs added up, which is at least the growth of the piece. False, with
  // nothing appended, when the piece is better translated whole.
  bool TranslateByRuns(std::size_t k, std::string& out);

  // Appends the translation of `piece` to `out`, the whole piece worked on at once; `log`, when
  // given, hears of every entry that changes the piece's size.
  void TranslateWhole(std::string_view piece, std::string& out, SizeChangeLog* log = nullptr) {
    applier_.TranslatePiece(piece, out, log);
    growth_ = applier_.Growth();
  }

  // From now on, every size change of the pieces translated by runs is added to `ledger` (the
  // caller adds those of the pieces it translates whole); nullptr: none.
  void KeepLedger(SizeLedger* ledger) {
    ledger_ = ledger;
    runs_.KeepLedger(ledger);
  }
  // Brings the ledger up to date (the runs count their uses, and fold them in only now and then).
  void FoldLedger() { runs_.Fold(); }
  SizeLedger* Ledger() const { return ledger_; }

  // How much the last piece grew, all the entries that made it longer added up.
  std::size_t Growth() const { return growth_; }

 private:
  using RunId = RunStore::RunId;

  // A piece of the batch: where its symbols and its first runs lie.
  struct BatchedPiece {
    std::string_view piece;
    std::size_t symbols, symbolsEnd;      // in batchSymbols_
    std::size_t firstRuns, firstRunsEnd;  // in firstRuns_
    bool whole;                           // better translated whole
  };

  // A first run: the longest stretch of neighbours that some pattern may hold, in bytes of the
  // piece; its number of symbols, the hash of its text (when longer than one symbol), its first
  // symbol; and then its run.
  struct FirstRun {
    std::size_t begin;
    std::size_t end;
    std::size_t symbols;
    std::uint64_t hash;
    Symbol first;
    RunId run = RunStore::kUnknown;
  };

  // A run of the current piece, in bytes of the piece.
  struct RunInPiece {
    std::size_t begin;
    std::size_t end;
    std::size_t symbols;
    RunId run;
  };

  void CutFirstRuns();
  void LookUpFirstRuns();
  bool JoinInseparableRuns(const BatchedPiece& piece);
  bool Separable(RunId a, RunId b) const;
  void PrefetchSeparable(RunId a, RunId b) const;

  const PatternIndex& index_;
  const ApplyLimits& limits_;
  EntryApplier applier_;
  RunStore runs_;
  std::size_t growth_ = 0;
  SizeLedger* ledger_ = nullptr;

  std::vector<BatchedPiece> batch_;
  std::vector<Symbol> batchSymbols_;
  std::vector<FirstRun> firstRuns_;
  std::vector<RunInPiece> pieceRuns_;
};

}  // namespace teochew::engine
