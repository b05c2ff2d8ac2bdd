#include "Engine.h"

#include <algorithm>
#include <cstdint>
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

// ReplaceAll into a buffer that is reused from one step to the next. Stops as soon as the
// result passes `limit`, before it grows any further.
void ReplaceInto(std::string_view text, std::string_view pattern, std::string_view replacement,
                 std::string& to, const ApplyLimits& limits) {
  to.clear();
  std::size_t from = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, from)) {
    to.append(text.substr(from, at - from));
    to.append(replacement);
    from = at + pattern.size();
    if (to.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  }
  to.append(text.substr(from));
  if (to.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
}

// Characters can be the automaton's unit only when nothing can ever split one: the source and
// every pattern and replacement must be well-formed UTF-8 (then so is every working text).
bool AllUtf8(std::string_view source, const std::vector<Entry>& entries) {
  if (FindInvalidUtf8(source)) return false;
  return std::none_of(entries.begin(), entries.end(), [](const Entry& e) {
    return !e.pname.empty() && (FindInvalidUtf8(e.pname) || FindInvalidUtf8(e.cname));
  });
}

// A change of a piece's size by one entry.
struct SizeChange {
  std::size_t entry;
  std::int64_t delta;
};

// A piece of the source translated once: where its result lies in the output, the size
// changes it went through, and how often the piece occurs.
struct PieceResult {
  std::size_t offset;
  std::size_t size;
  std::size_t changesBegin;
  std::size_t changesEnd;
  std::uint64_t uses;
};

// The reference fails when the whole text, after any one entry, is larger than the limit.
// Pieces are translated one after another, so the whole text never exists at an intermediate
// step here; its size after each entry is rebuilt from the pieces' size changes.
void CheckEveryStep(std::size_t sourceSize, const std::vector<PieceResult>& pieces,
                    const std::vector<SizeChange>& changes, std::size_t entryCount,
                    const ApplyLimits& limits) {
  __extension__ using Wide = __int128;
  Wide growth = 0;
  for (const PieceResult& p : pieces)
    for (std::size_t c = p.changesBegin; c < p.changesEnd; ++c)
      if (changes[c].delta > 0) growth += static_cast<Wide>(changes[c].delta) * p.uses;
  if (static_cast<Wide>(sourceSize) + growth <= static_cast<Wide>(limits.maxOutputBytes)) return;

  std::vector<Wide> byEntry(entryCount, 0);
  for (const PieceResult& p : pieces)
    for (std::size_t c = p.changesBegin; c < p.changesEnd; ++c)
      byEntry[changes[c].entry] += static_cast<Wide>(changes[c].delta) * p.uses;
  Wide size = static_cast<Wide>(sourceSize);
  for (const Wide delta : byEntry) {
    size += delta;
    if (size > static_cast<Wide>(limits.maxOutputBytes)) ThrowTooLarge(limits);
  }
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

// No match ever includes a character that occurs in no pattern (a separator), and no entry
// removes one, so the text falls apart at separators into pieces that can be translated
// independently; each distinct piece is translated once. Within a piece, only the entries
// whose pattern occurs in the current text matter: the automaton finds the first of them, it is
// applied, and the search goes on from the entry after it on the new text, until none is left.
Text ApplyEntries(std::string_view source, const std::vector<Entry>& entries,
                  const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  if (std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.pname.empty(); }))
    return Text(source);

  const PatternIndex index(entries, AllUtf8(source, entries) ? PatternIndex::Unit::Utf8Character
                                                             : PatternIndex::Unit::Byte);
  Text out;
  out.reserve(source.size());
  std::unordered_map<std::string_view, std::size_t> seen;
  std::vector<PieceResult> pieces;
  std::vector<SizeChange> changes;
  std::string work, next;

  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t pieceStart = index.PatternCharacterAt(source, at);
    out.append(source.substr(at, pieceStart - at));
    if (pieceStart == source.size()) break;
    at = index.SeparatorAt(source, pieceStart);
    const std::string_view piece = source.substr(pieceStart, at - pieceStart);

    const auto [known, fresh] = seen.try_emplace(piece, pieces.size());
    if (!fresh) {
      PieceResult& p = pieces[known->second];
      ++p.uses;
      out.append(out, p.offset, p.size);
    } else {
      PieceResult p{out.size(), 0, changes.size(), 0, 1};
      std::size_t entry = index.FirstOccurring(piece, 0);
      if (entry == PatternIndex::kNone) {
        out.append(piece);
      } else {
        work.assign(piece);
        do {
          const Entry& e = entries[entry];
          ReplaceInto(work, e.pname, e.cname, next, limits);
          if (next.size() != work.size())
            changes.push_back({entry, static_cast<std::int64_t>(next.size()) -
                                          static_cast<std::int64_t>(work.size())});
          work.swap(next);
          entry = index.FirstOccurring(work, entry + 1);
        } while (entry != PatternIndex::kNone);
        out.append(work);
      }
      p.size = out.size() - p.offset;
      p.changesEnd = changes.size();
      pieces.push_back(p);
    }
    // The output so far is part of the final text, which the reference would refuse as well.
    if (out.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  }
  CheckEveryStep(source.size(), pieces, changes, entries.size(), limits);
  return out;
}

}  // namespace teochew
