#include "EntryApplier.h"

#include <algorithm>
#include <functional>

#include <cstring>

#include "Platform.h"
#include "engine/InPlaceReplace.h"

namespace teochew::engine {

namespace {

std::size_t FindSymbols(const std::vector<Symbol>& text, const Symbol* pattern, std::size_t m, std::size_t from) {
  const Symbol first = pattern[0];
  const Symbol* s = text.data();
  for (std::size_t i = from; i + m <= text.size(); ++i)
    if (s[i] == first && std::equal(pattern + 1, pattern + m, s + i + 1)) return i;
  return PatternIndex::kNone;
}

}  // namespace

EntryApplier::EntryApplier(const PatternIndex& index, const EntryTable& table, const ApplyLimits& limits)
    : index_(index), table_(table), limits_(limits) {
  queuedIn_.assign(table.Size(), 0);
}

void EntryApplier::TranslatePiece(std::string_view piece, std::string& out, SizeChangeLog* log) {
  if (ApplyAll(piece, Scope::WholePiece, out, log) == Outcome::InSymbols)
    index_.AppendText(work_.data(), work_.size(), out);
}

bool EntryApplier::TranslateLoneRun(std::string_view run) {
  std::string unused;
  return ApplyAll(run, Scope::LoneRun, unused, nullptr) == Outcome::InSymbols;
}

// The result is left in work_ (InSymbols), or, when a whole piece has grown too large to be
// worked on as symbols, appended to `out` as bytes (AppendedAsBytes); a lone run gives up instead
// (GaveUp), and notes the symbols at its ends as they change.
EntryApplier::Outcome EntryApplier::ApplyAll(std::string_view text, Scope scope, std::string& out,
                                             SizeChangeLog* log) {
  const bool loneRun = scope == Scope::LoneRun;
  growth_ = 0;
  work_.clear();
  index_.AppendKnownSymbols(text, work_);
  std::size_t bytes = text.size();
  peakBytes_ = bytes;
  heap_.clear();
  if (++generation_ == 0) {  // wrapped around: forget every mark
    std::fill(queuedIn_.begin(), queuedIn_.end(), 0);
    generation_ = 1;
  }
  if (loneRun) {
    leftEdges_.assign(1, Edge{0, work_.front()});
    rightEdges_.assign(1, Edge{0, work_.back()});
    sizeChanges_.clear();
  }
  const std::size_t large = loneRun ? std::min(limits_.largePieceCharacters, kRunSymbols) : limits_.largePieceCharacters;
  index_.CollectOccurring(work_.data(), 0, work_.size(), 0, heap_);
  KeepNewCandidates(0);
  std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
    const std::size_t entry = heap_.back();
    heap_.pop_back();
    const EntrySymbols e = table_.Symbols(entry);
    if (TooLargeAfter(e, large)) {
      if (loneRun) return Outcome::GaveUp;
      FinishOneByOne(entry, bytes, out, log);
      return Outcome::AppendedAsBytes;
    }
    const std::size_t count = Replace(e, bytes);
    if (count == kTooLarge) {
      if (loneRun) return Outcome::GaveUp;
      ThrowTooLarge(limits_);
    }
    if (count == 0) continue;
    const std::int64_t delta = static_cast<std::int64_t>(count) * (static_cast<std::int64_t>(e.replacementBytes) -
                                                                   static_cast<std::int64_t>(e.patternBytes));
    bytes = static_cast<std::size_t>(static_cast<std::int64_t>(bytes) + delta);
    peakBytes_ = std::max(peakBytes_, bytes);
    if (delta > 0) growth_ += static_cast<std::size_t>(delta);
    if (delta != 0 && log != nullptr) log->Changed(entry, delta);
    // A lone run holds at most kRunSymbols characters: its size changes by less than 2^31 bytes.
    if (delta != 0 && loneRun)
      sizeChanges_.push_back(SizeChange{static_cast<std::uint32_t>(entry), static_cast<std::int32_t>(delta)});
    work_.swap(next_);
    if (loneRun && !work_.empty()) {
      const std::uint32_t time = static_cast<std::uint32_t>(entry + 1);
      if (work_.front() != leftEdges_.back().symbol) leftEdges_.push_back(Edge{time, work_.front()});
      if (work_.back() != rightEdges_.back().symbol) rightEdges_.push_back(Edge{time, work_.back()});
    }
    SearchAroundReplacements(e.replacementSize, entry + 1);
  }
  return Outcome::InSymbols;
}

// ReplaceAll from work_ into next_; returns the number of replacements and notes where each
// replacement starts in next_. Stops as soon as the text passes the limit, before it grows any
// further, and returns kTooLarge.
std::size_t EntryApplier::Replace(const EntrySymbols& e, std::size_t bytes) {
  const Symbol* pattern = e.pattern;
  const Symbol* replacement = e.replacement;
  std::size_t at = FindSymbols(work_, pattern, e.patternSize, 0);
  if (at == PatternIndex::kNone) return 0;
  next_.clear();
  starts_.clear();
  const bool grows = e.replacementBytes > e.patternBytes;
  const std::size_t step = grows ? e.replacementBytes - e.patternBytes : 0;
  if (e.patternSize == 1) {
    // One pass, without searching again from every match.
    const Symbol symbol = pattern[0];
    next_.assign(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = at; i < work_.size(); ++i) {
      if (work_[i] != symbol) {
        next_.push_back(work_[i]);
        continue;
      }
      starts_.push_back(next_.size());
      if (e.replacementSize == 1)
        next_.push_back(replacement[0]);
      else
        next_.insert(next_.end(), replacement, replacement + e.replacementSize);
      if (grows && (bytes += step) > limits_.maxOutputBytes) return kTooLarge;
    }
    return starts_.size();
  }
  std::size_t from = 0;
  for (; at != PatternIndex::kNone; at = FindSymbols(work_, pattern, e.patternSize, from)) {
    next_.insert(next_.end(), work_.begin() + static_cast<std::ptrdiff_t>(from),
                 work_.begin() + static_cast<std::ptrdiff_t>(at));
    starts_.push_back(next_.size());
    next_.insert(next_.end(), replacement, replacement + e.replacementSize);
    from = at + e.patternSize;
    if (grows && (bytes += step) > limits_.maxOutputBytes) return kTooLarge;
  }
  next_.insert(next_.end(), work_.begin() + static_cast<std::ptrdiff_t>(from), work_.end());
  return starts_.size();
}

void EntryApplier::SearchAroundReplacements(std::size_t replacementSize, std::size_t from) {
  std::size_t before = heap_.size();
  // The search around one replacement may cover the longest pattern's reach on either side;
  // when those stretches would cover the text several times over, one pass costs less.
  const std::size_t reach = replacementSize + 2 * index_.LongestPattern();
  if (starts_.size() > 4 * work_.size() / reach) {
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
void EntryApplier::KeepNewCandidates(std::size_t from) {
  std::size_t kept = from;
  for (std::size_t i = from; i < heap_.size(); ++i) {
    const std::uint32_t entry = heap_[i];
    if (queuedIn_[entry] == generation_) continue;
    queuedIn_[entry] = generation_;
    Prefetch(table_.SlotAddress(entry));
    heap_[kept++] = entry;
  }
  heap_.resize(kept);
}

// Whether applying `e` would make the text longer than `large` symbols.
bool EntryApplier::TooLargeAfter(const EntrySymbols& e, std::size_t large) const {
  if (work_.size() > large) return true;
  if (e.replacementSize <= e.patternSize || work_.size() * e.replacementSize <= large) return false;
  std::size_t count = 0;
  for (std::size_t at = FindSymbols(work_, e.pattern, e.patternSize, 0); at != PatternIndex::kNone;
       at = FindSymbols(work_, e.pattern, e.patternSize, at + e.patternSize))
    ++count;
  return work_.size() + count * (e.replacementSize - e.patternSize) > large;
}

// Applies the entries from `first` on to the piece's bytes one after another, as the reference
// does, and appends the result to `out`. Each step counts the occurrences first, so that a step
// that would pass the limit fails before it writes anything, and then rewrites the text in place:
// the piece never takes more memory than the limit.
void EntryApplier::FinishOneByOne(std::size_t first, std::size_t bytes, std::string& out, SizeChangeLog* log) {
  GrowableBytes text(limits_.maxOutputBytes);
  {
    std::string start;
    start.reserve(bytes);
    index_.AppendText(work_.data(), work_.size(), start);
    std::vector<Symbol>().swap(work_);
    std::vector<Symbol>().swap(next_);
    text.Assign(start);
  }
  // The wordings, as the table holds them (the entries themselves may be gone by now).
  std::string pname, cname;
  for (std::size_t entry = first; entry < table_.Size(); ++entry) {
    const EntrySymbols e = table_.Symbols(entry);
    if (e.patternSize == 0) continue;
    if (e.patternSize == e.replacementSize && std::equal(e.pattern, e.pattern + e.patternSize, e.replacement)) continue;
    pname.clear();
    index_.AppendText(e.pattern, e.patternSize, pname);
    cname.clear();
    index_.AppendText(e.replacement, e.replacementSize, cname);
    const std::size_t count = CountOccurrences(text.view(), pname);
    if (count == 0 || cname.size() == pname.size()) {
      ReplaceAllInPlace(text, pname, cname, count);
      continue;
    }
    const std::size_t before = text.size();
    if (cname.size() > pname.size()) {
      const std::size_t step = cname.size() - pname.size();
      if (before > limits_.maxOutputBytes || count > (limits_.maxOutputBytes - before) / step) ThrowTooLarge(limits_);
      growth_ += count * step;
    }
    ReplaceAllInPlace(text, pname, cname, count);
    if (log != nullptr)
      log->Changed(entry, static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(before));
  }
  out.append(text.view());
}

}  // namespace teochew::engine
