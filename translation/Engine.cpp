#include "Engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "PatternIndex.h"
#include "ReplaceAll.h"

namespace teochew {

namespace {

// Size of ReplaceAll(text, pattern, replacement) without building it.
std::size_t ReplacedSize(std::string_view text, std::string_view pattern,
                         std::string_view replacement) {
  std::size_t size = text.size();
  if (pattern.empty()) return size;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, at + pattern.size())) {
    size = size - pattern.size() + replacement.size();
  }
  return size;
}

[[noreturn]] void ThrowTooLarge(const ApplyLimits& limits) {
  throw OutputTooLarge("the translation would grow beyond " + std::to_string(limits.maxOutputBytes) +
                       " bytes; the dictionary multiplies the text");
}

// ReplaceAll into a buffer that is reused from one step to the next; returns the number of
// replacements and notes where each replacement starts in `to`. Stops as soon as the result
// passes the limit, before it grows any further.
//
// Texts here are short and patterns share their first bytes (every CJK character starts with
// one of a few bytes), so the search compares the last byte before the rest.
std::size_t Find(std::string_view text, std::string_view pattern, std::size_t from) {
  const std::size_t m = pattern.size();
  if (m > text.size()) return std::string_view::npos;
  const char first = pattern[0];
  const char last = pattern[m - 1];
  const char* s = text.data();
  for (std::size_t i = from, end = text.size() - m; i <= end; ++i)
    if (s[i + m - 1] == last && s[i] == first && std::memcmp(s + i, pattern.data(), m) == 0) return i;
  return std::string_view::npos;
}

std::size_t ReplaceInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                        std::string& to, std::vector<std::size_t>& starts, const ApplyLimits& limits) {
  std::size_t at = Find(text, pattern, 0);
  if (at == std::string_view::npos) return 0;
  to.clear();
  starts.clear();
  std::size_t from = 0;
  for (; at != std::string_view::npos; at = Find(text, pattern, from)) {
    to.append(text.substr(from, at - from));
    starts.push_back(to.size());
    to.append(replacement);
    from = at + pattern.size();
    if (to.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  }
  to.append(text.substr(from));
  if (to.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  return starts.size();
}

// Characters can be the automaton's unit only when nothing can ever split one: the source and
// every pattern and replacement must be well-formed UTF-8 (then so is every working text).
bool AllUtf8(std::string_view source, const std::vector<Entry>& entries) {
  if (FindInvalidUtf8(source)) return false;
  return std::none_of(entries.begin(), entries.end(), [](const Entry& e) {
    return !e.pname.empty() && (FindInvalidUtf8(e.pname) || FindInvalidUtf8(e.cname));
  });
}

}  // namespace

Text ApplyOneByOne(std::string_view source, const std::vector<Entry>& entries,
                   const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  Text text(source);
  for (const Entry& e : entries) {
    if (e.pname.empty()) continue;
    if (e.cname.size() > e.pname.size() &&
        ReplacedSize(text, e.pname, e.cname) > limits.maxOutputBytes)
      ThrowTooLarge(limits);
    text = ReplaceAll(text, e.pname, e.cname);
  }
  return text;
}

namespace {

// Translates one piece at a time, reusing its buffers.
//
// Only entries whose pattern occurs in the current text can change it, so the piece keeps a
// heap of candidates: for each pattern that occurs, the first entry with that pattern not yet
// passed. The smallest candidate is applied next (if its pattern has meanwhile gone, applying it
// changes nothing). After an entry has replaced its pattern, every new occurrence of any
// pattern overlaps one of the replacements, so only the text around them is searched again; an
// occurrence elsewhere was there before, and its candidate is still in the heap (no occurrence
// of the applied pattern itself is left away from the replacements).
class PieceTranslator {
 public:
  PieceTranslator(const PatternIndex& index, const std::vector<Entry>& entries, const ApplyLimits& limits)
      : index_(index), limits_(limits) {
    // The wordings side by side in one block: small enough to stay in the cache, where the
    // entries themselves, looked up in no particular order, would not.
    std::size_t bytes = 0;
    for (const Entry& e : entries) bytes += e.pname.size() + e.cname.size();
    wordings_.reserve(bytes);
    wordingAt_.reserve(entries.size());
    for (const Entry& e : entries) {
      wordingAt_.push_back({wordings_.size(), e.pname.size(), e.cname.size()});
      wordings_ += e.pname;
      wordings_ += e.cname;
    }
  }

  // The translation of `piece`, valid until the next call. `sizeChange`, when given, is
  // called with each entry that changes the piece's size and the change.
  template <class SizeChange>
  const std::string& Translate(std::string_view piece, SizeChange sizeChange) {
    growth_ = 0;
    work_.assign(piece);
    heap_.clear();
    index_.CollectOccurring(work_, 0, work_.size(), 0, heap_);
    std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
    std::size_t applied = PatternIndex::kNone;
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::size_t entry = heap_.back();
      heap_.pop_back();
      if (entry == applied) continue;
      applied = entry;
      const Wording& w = wordingAt_[entry];
      const std::string_view pattern(wordings_.data() + w.at, w.patternSize);
      const std::string_view replacement(wordings_.data() + w.at + w.patternSize, w.replacementSize);
      if (ReplaceInto(work_, pattern, replacement, next_, starts_, limits_) == 0) continue;
      if (next_.size() > work_.size()) growth_ += next_.size() - work_.size();
      sizeChange(entry, static_cast<std::int64_t>(next_.size()) - static_cast<std::int64_t>(work_.size()));
      work_.swap(next_);
      SearchAroundReplacements(replacement.size(), entry + 1);
    }
    return work_;
  }

  // How much the last piece grew, all the entries that made it longer added up.
  std::size_t Growth() const { return growth_; }

 private:
  void SearchAroundReplacements(std::size_t replacementSize, std::size_t from) {
    std::size_t before = heap_.size();
    for (const std::size_t start : starts_)
      index_.CollectAround(work_, start, start + replacementSize, from, heap_);
    while (before < heap_.size())
      std::push_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(++before), std::greater<>());
  }

  const PatternIndex& index_;
  struct Wording {
    std::size_t at;  // the pattern, then the replacement
    std::size_t patternSize;
    std::size_t replacementSize;
  };
  std::string wordings_;
  std::vector<Wording> wordingAt_;
  const ApplyLimits& limits_;
  std::string work_, next_;
  std::vector<std::size_t> starts_;
  std::vector<std::uint32_t> heap_;
  std::size_t growth_ = 0;
};

// A piece of the source translated once: where its result lies in the output, how often the
// piece occurs, and how much its translation grew on the way.
struct PieceResult {
  std::size_t offset;
  std::size_t size;
  std::size_t uses;
  std::size_t growth;
};

using Pieces = std::unordered_map<std::string_view, PieceResult>;

// The reference fails when the whole text, after any one entry, is larger than the limit.
// Pieces are translated one after another here, so the whole text never exists at an
// intermediate step. When even all the growth added up stays within the limit, no step can
// pass it; otherwise (rarely) the pieces are translated again, and the size of the whole text
// after each entry is rebuilt from their size changes.
void CheckEveryStep(std::size_t sourceSize, const Pieces& pieces, PieceTranslator& translator,
                    std::size_t entryCount, const ApplyLimits& limits) {
  __extension__ using Wide = __int128;
  const Wide limit = static_cast<Wide>(limits.maxOutputBytes);
  Wide bound = static_cast<Wide>(sourceSize);
  for (const auto& [piece, p] : pieces) bound += static_cast<Wide>(p.growth) * p.uses;
  if (bound <= limit) return;

  std::vector<Wide> byEntry(entryCount, 0);
  for (const auto& [piece, p] : pieces) {
    if (p.growth == 0 && p.size == piece.size()) continue;  // no entry changed its size
    translator.Translate(piece, [&, uses = p.uses](std::size_t entry, std::int64_t delta) {
      byEntry[entry] += static_cast<Wide>(delta) * static_cast<Wide>(uses);
    });
  }
  Wide size = static_cast<Wide>(sourceSize);
  for (const Wide delta : byEntry) {
    size += delta;
    if (size > limit) ThrowTooLarge(limits);
  }
}

}  // namespace

// No match ever includes a character that occurs in no pattern (a separator), and no entry
// removes one, so the text falls apart at separators into pieces that can be translated
// independently; each distinct piece is translated once.
Text ApplyEntries(std::string_view source, const std::vector<Entry>& entries,
                  const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  if (std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.pname.empty(); }))
    return Text(source);

  const PatternIndex index(entries, AllUtf8(source, entries) ? PatternIndex::Unit::Utf8Character
                                                             : PatternIndex::Unit::Byte);
  PieceTranslator translator(index, entries, limits);
  Text out;
  out.reserve(source.size());
  Pieces pieces;

  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t pieceStart = index.PatternCharacterAt(source, at);
    out.append(source.substr(at, pieceStart - at));
    if (pieceStart == source.size()) break;
    at = index.SeparatorAt(source, pieceStart);
    const std::string_view piece = source.substr(pieceStart, at - pieceStart);

    const auto [known, fresh] = pieces.try_emplace(piece, PieceResult{out.size(), 0, 1, 0});
    PieceResult& p = known->second;
    if (!fresh) {
      ++p.uses;
      out.append(out, p.offset, p.size);
    } else {
      out.append(translator.Translate(piece, [](std::size_t, std::int64_t) {}));
      p.size = out.size() - p.offset;
      p.growth = translator.Growth();
    }
    // The output so far is part of the final text, which the reference would refuse as well.
    if (out.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  }
  CheckEveryStep(source.size(), pieces, translator, entries.size(), limits);
  return out;
}

}  // namespace teochew
