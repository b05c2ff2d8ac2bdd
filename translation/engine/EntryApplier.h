#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "EntryTable.h"
#include "PatternIndex.h"
#include "SizeLimit.h"

namespace teochew::engine {

// Applies all the entries, in order, to one text held as symbols (a piece, or a run on its own);
// one per thread, reusing its buffers.
//
// Only entries whose pattern occurs in the current text can change it, so it keeps a heap of
// candidates: for each pattern that occurs, the first entry with that pattern not yet passed.
// The smallest candidate is applied next (if its pattern has meanwhile gone, applying it changes
// nothing). After an entry has replaced its pattern, every new occurrence of any pattern overlaps
// one of the replacements, so only the text around them is searched again; an occurrence
// elsewhere was there before, and its candidate is still in the heap (no occurrence of the
// applied pattern itself is left away from the replacements).
class EntryApplier {
 public:
  // The symbol at one end of a run's text from entry `time` on (0: from the start).
  struct Edge {
    std::uint32_t time;
    Symbol symbol;
  };
  // An entry that changed the size of a lone run, and the change in bytes.
  struct SizeChange {
    std::uint32_t entry;
    std::int32_t delta;
  };

  EntryApplier(const PatternIndex& index, const EntryTable& table, const ApplyLimits& limits);

  // Appends the translation of a whole piece to `out`. A piece that grows beyond
  // largePieceCharacters is finished on its bytes, the one-by-one way. Throws OutputTooLarge when
  // the piece alone passes the limit after some entry. `log`, when given, hears of every entry
  // that changes the piece's size.
  void TranslatePiece(std::string_view piece, std::string& out, SizeChangeLog* log);

  // Translates a run on its own, noting how the symbols at its two ends change on the way; the
  // result is left in Symbols(). A run may yet be joined to its neighbours, so that what happens
  // to it alone may never happen in the whole text: it throws nothing and gives up (false) where
  // a whole piece would fail or be finished on its bytes, or when it grows past kRunSymbols.
  bool TranslateLoneRun(std::string_view run);
  static constexpr std::size_t kRunSymbols = std::size_t{1} << 12;

  const PatternIndex& Index() const { return index_; }
  const std::vector<Symbol>& Symbols() const { return work_; }
  const std::vector<Edge>& LeftEdges() const { return leftEdges_; }
  const std::vector<Edge>& RightEdges() const { return rightEdges_; }
  const std::vector<SizeChange>& SizeChanges() const { return sizeChanges_; }
  // How much the last text grew, all the entries that made it longer added up.
  std::size_t Growth() const { return growth_; }
  // The largest size in bytes the last text had, after any of the entries.
  std::size_t PeakBytes() const { return peakBytes_; }

 private:
  enum class Scope { WholePiece, LoneRun };
  enum class Outcome { InSymbols, AppendedAsBytes, GaveUp };

  Outcome ApplyAll(std::string_view text, Scope scope, std::string& out, SizeChangeLog* log);
  static constexpr std::size_t kTooLarge = static_cast<std::size_t>(-1);
  std::size_t Replace(const EntrySymbols& e, std::size_t bytes);
  void SearchAroundReplacements(std::size_t replacementSize, std::size_t from);
  void KeepNewCandidates(std::size_t from);
  bool TooLargeAfter(const EntrySymbols& e, std::size_t large) const;
  void FinishOneByOne(std::size_t first, std::size_t bytes, std::string& out, SizeChangeLog* log);

  const PatternIndex& index_;
  const EntryTable& table_;
  const ApplyLimits& limits_;
  std::vector<Symbol> work_, next_;
  std::vector<std::size_t> starts_;  // where each replacement starts in next_
  std::vector<std::uint32_t> heap_;
  std::vector<std::uint32_t> queuedIn_;  // per entry: the generation of the text it is queued for
  std::uint32_t generation_ = 0;
  std::size_t growth_ = 0;
  std::size_t peakBytes_ = 0;
  std::vector<Edge> leftEdges_, rightEdges_;
  std::vector<SizeChange> sizeChanges_;
};

}  // namespace teochew::engine
