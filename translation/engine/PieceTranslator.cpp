#include "PieceTranslator.h"

#include "engine/Bytes.h"

namespace teochew::engine {

namespace {

std::size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

PieceTranslator::PieceTranslator(const PatternIndex& index, const EntryTable& table, const ApplyLimits& limits,
                                 std::size_t expectedBytes, const FrozenRuns* frozen)
    : index_(index),
      limits_(limits),
      applier_(index, table, limits),
      runs_(applier_, index.PatternSymbols(), limits.runStoreBytes, expectedBytes, frozen) {}

void PieceTranslator::StartBatch() {
  batch_.clear();
  batchSymbols_.clear();
}

// The piece's symbols, and what telling their neighbours apart will read.
std::size_t PieceTranslator::AddPiece(std::string_view text, std::size_t start) {
  BatchedPiece batched{{}, batchSymbols_.size(), 0, 0, 0, false};
  const std::size_t end = index_.AppendPieceSymbols(text, start, batchSymbols_);
  batched.piece = text.substr(start, end - start);
  batched.symbolsEnd = batchSymbols_.size();
  for (std::size_t j = batched.symbols; j + 1 < batched.symbolsEnd; ++j)
    index_.PrefetchPair(batchSymbols_[j], batchSymbols_[j + 1]);
  batch_.push_back(batched);
  return end;
}

// The first runs of every piece of a batch are found in stages, each of which starts fetching
// what the next one reads for all the pieces.
void PieceTranslator::Prepare() {
  runs_.ForgetIfFull();
  CutFirstRuns();
  for (const FirstRun& run : firstRuns_) {
    if (run.symbols == 1)
      runs_.PrefetchRun(run.first);
    else
      runs_.PrefetchRun(run.hash);
  }
  LookUpFirstRuns();
  // What the checks between neighbouring runs will read.
  for (const BatchedPiece& piece : batch_)
    for (std::size_t g = piece.firstRuns; !piece.whole && g + 1 < piece.firstRunsEnd; ++g)
      PrefetchSeparable(firstRuns_[g].run, firstRuns_[g + 1].run);
}

// Cuts every piece into its first runs; a piece with a first run longer than longestRun is
// translated whole.
void PieceTranslator::CutFirstRuns() {
  firstRuns_.clear();
  for (BatchedPiece& batched : batch_) {
    const std::string_view piece = batched.piece;
    const Symbol* symbols = batchSymbols_.data() + batched.symbols;
    const std::size_t count = batched.symbolsEnd - batched.symbols;
    batched.firstRuns = firstRuns_.size();
    std::size_t at = 0;
    for (std::size_t i = 0; i < count;) {
      const std::size_t begin = at;
      std::size_t j = i;
      at += Utf8Length(static_cast<unsigned char>(piece[at]));
      while (j + 1 < count && index_.MayNeighbour(symbols[j], symbols[j + 1])) {
        ++j;
        at += Utf8Length(static_cast<unsigned char>(piece[at]));
      }
      if (j + 1 - i > limits_.longestRun) {
        batched.whole = true;
        break;
      }
      FirstRun run{begin, at, j + 1 - i, 0, symbols[i]};
      if (j > i) {
        runs_.MakeRoom(firstRuns_.size() + 1);
        run.hash = RunStore::Hash(piece.substr(begin, at - begin));
        runs_.PrefetchSlot(run.hash);
      }
      firstRuns_.push_back(run);
      i = j + 1;
    }
    if (batched.whole) firstRuns_.resize(batched.firstRuns);
    batched.firstRunsEnd = firstRuns_.size();
  }
}

void PieceTranslator::LookUpFirstRuns() {
  for (BatchedPiece& batched : batch_) {
    for (std::size_t g = batched.firstRuns; g < batched.firstRunsEnd && !batched.whole; ++g) {
      FirstRun& run = firstRuns_[g];
      const std::string_view text = batched.piece.substr(run.begin, run.end - run.begin);
      run.run = run.symbols == 1 ? runs_.RunOfSymbol(run.first, text) : runs_.RunOf(text, run.hash);
      if (runs_.HeadOf(run.run).gaveUp) batched.whole = true;
    }
  }
}

bool PieceTranslator::TranslateByRuns(std::size_t k, std::string& out) {
  if (!JoinInseparableRuns(batch_[k])) return false;
  std::size_t growth = 0;
  std::size_t bytes = 0;
  for (const RunInPiece& placed : pieceRuns_) {
    const RunStore::Head head = runs_.HeadOf(placed.run);
    bytes += head.textSize;
    growth += head.growth;
    if (ledger_ != nullptr && head.changeCount != 0) runs_.CountUse(placed.run);
  }
  growth_ = growth;
  char* to = GrowBy(out, bytes);
  for (const RunInPiece& placed : pieceRuns_) {
    const RunStore::Head head = runs_.HeadOf(placed.run);
    CopyBytes(to, runs_.TranslationOf(placed.run, head), head.textSize);
    to += head.textSize;
  }
  return true;
}

// Cuts the piece into runs, kept in pieceRuns_: a boundary between two runs where, as each run
// changes on its own, the symbols that meet there never stand side by side while an entry whose
// pattern holds them next to each other is applied. Then no entry ever finds an occurrence
// across it: by induction over the entries, each run changes in the whole text exactly as it
// does on its own (as at a separator), and the piece translates to the runs' translations one
// after another. A run whose translation is empty can never be cut from its neighbours. Runs
// start as the first runs; whenever the last two runs cannot be cut apart they are joined, and
// the joined run is translated (or found among those translated before) and checked against the
// one before it. False when the piece is better translated whole: some run was given up, or
// grew longer than longestRun.
bool PieceTranslator::JoinInseparableRuns(const BatchedPiece& batched) {
  if (batched.whole) return false;
  const std::string_view piece = batched.piece;
  pieceRuns_.clear();
  for (std::size_t g = batched.firstRuns; g < batched.firstRunsEnd; ++g) {
    const FirstRun& first = firstRuns_[g];
    pieceRuns_.push_back(RunInPiece{first.begin, first.end, first.symbols, first.run});
    while (pieceRuns_.size() >= 2 && !Separable(pieceRuns_[pieceRuns_.size() - 2].run, pieceRuns_.back().run)) {
      const RunInPiece right = pieceRuns_.back();
      pieceRuns_.pop_back();
      RunInPiece& left = pieceRuns_.back();
      left.end = right.end;
      left.symbols += right.symbols;
      if (left.symbols > limits_.longestRun) return false;
      left.run = runs_.RunOf(piece.substr(left.begin, left.end - left.begin));
      if (runs_.HeadOf(left.run).gaveUp) return false;
    }
  }
  return true;
}

// Whether the end of `a` and the start of `b` never stand side by side while an entry whose
// pattern holds them next to each other is applied.
bool PieceTranslator::Separable(RunId a, RunId b) const {
  if (runs_.HeadOf(a).empty || runs_.HeadOf(b).empty) return false;
  return !runs_.AnyMeeting(a, b, [&](Symbol first, Symbol second, std::uint64_t from, std::uint64_t to) {
    return index_.PairUsedBetween(first, second, from, to);
  });
}

// Starts fetching what Separable(a, b) reads of the filter of pairs.
void PieceTranslator::PrefetchSeparable(RunId a, RunId b) const {
  runs_.AnyMeeting(a, b, [&](Symbol first, Symbol second, std::uint64_t, std::uint64_t) {
    index_.PrefetchPair(first, second);
    return false;
  });
}

}  // namespace teochew::engine
