// The engine: every entry of a dictionary applied in turn, each a ReplaceAll over the text the
// entries before it left, computed at a small fraction of the work of doing just that.
//
// Words, defined once:
//   symbol     a character of the text as a number (engine/EntryTable.h, PatternIndex.h). The
//              characters found in patterns get the smallest numbers.
//   separator  a character that occurs in no pattern. No match ever includes one, and no entry
//              ever removes one (a match holds none), so separators stay where they are.
//   piece      a longest stretch of characters of patterns between separators (or the text's
//              ends). Each piece changes on its own: what an entry does inside one piece never
//              depends on another. A piece that repeats is translated once (engine/PieceTable.h).
//   run        a part of a piece cut where the symbols that meet on the two sides never stand
//              side by side while an entry whose pattern holds them next to each other is
//              applied (engine/PieceTranslator.cpp); a run then changes inside its piece exactly
//              as it does alone, so each distinct run is translated once (engine/RunStore.h).
//   edge       the symbol at one end of a run from one entry on; the edges of two runs tell
//              whether they can be cut apart.
//   stretch    a part of the source cut where a separator starts, translated on its own: by
//              one of the threads (engine/Stretches.h), or as a text arrives (StreamTranslator.h).
//
// Why each cut keeps the result exact: a match lies inside one piece, so the text after any entry
// is the separators and the pieces after that entry, in order; cutting the source into stretches
// at separators, and a piece into runs whose meeting ends no pattern ever joins, changes no
// match, by induction over the entries. The parts then translate to the same bytes in the same
// order.
//
// The size limit: the reference fails when the whole text after some entry is larger than
// maxOutputBytes. The translation is the text after the last entry, so a translation that passes
// the limit fails at once, and so does a piece that passes it alone at any step (a piece finished
// on its bytes counts each entry's occurrences before it writes, engine/InPlaceReplace). The
// pieces' growth added up bounds the text at every step, so when it stays within the limit no
// step passes it; only otherwise are the sizes after each entry rebuilt, piece by piece
// (engine/GrowthGuard.cpp), or, for a text that arrives in parts (StreamTranslator.cpp), from the
// size changes that every run and every piece translated whole took down (engine/SizeLedger.h).
//
// Files: engine/Bytes.h (copying a few bytes), engine/EntryTable (the entries as symbols),
// engine/EntryApplier (all the entries applied to one text), engine/RunStore (the runs translated
// so far), engine/PieceTranslator (pieces cut into runs), engine/PieceTable.h (the distinct
// pieces), engine/Stretches (the stretches and the threads), engine/GrowthGuard and
// engine/SizeLedger.h (the limit at every step), engine/InPlaceReplace (a large piece's bytes);
// StreamTranslator (a text in parts); Platform.h holds the compiler's and the system's extensions.

#include "Engine.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <thread>

#include "LargeBuffer.h"
#include "PatternIndex.h"
#include "ReplaceAll.h"
#include "engine/EntryTable.h"
#include "engine/GrowthGuard.h"
#include "engine/PieceTranslator.h"
#include "engine/SizeLimit.h"
#include "engine/Stretches.h"

namespace teochew {

using engine::ThrowTooLarge;

Text ApplyOneByOne(std::string_view source, const std::vector<Entry>& entries, const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  Text text(source);
  for (const Entry& e : entries) {
    if (e.pname.empty()) continue;
    if (e.cname.size() > e.pname.size() && engine::ReplacedSize(text, e.pname, e.cname) > limits.maxOutputBytes)
      ThrowTooLarge(limits);
    text = ReplaceAll(text, e.pname, e.cname);
  }
  return text;
}

Text ApplyEntries(std::string_view source, const std::vector<Entry>& entries, const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  if (std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.pname.empty(); }))
    return Text(source);

  // The text and the entries are well-formed UTF-8 (every path that brings them in checks them),
  // so characters are the index's unit and no match ever splits one.
  assert(!FindInvalidUtf8(source));
  PatternIndex index(entries, PatternIndex::Unit::Utf8Character);
  const engine::EntryTable table(index, entries);
  engine::PieceTranslator translator(index, table, limits,
                                     source.size() < limits.parallelSourceBytes ? source.size() : 0);

  std::vector<engine::Stretch> stretches;
  if (source.size() < limits.parallelSourceBytes) {
    stretches.push_back(engine::Stretch{0, source.size(), {}, 0});
    engine::TranslateStretch(source, index, translator, stretches.front(), limits);
  } else {
    // A few stretches per thread, so that a thread that finishes early takes another.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    const std::size_t smallest = std::max<std::size_t>(1, limits.parallelSourceBytes / 16);
    const std::size_t count = std::clamp<std::size_t>(source.size() / smallest, 1, 4 * threads);
    stretches = engine::CutIntoStretches(source, index, count);
    std::vector<std::unique_ptr<engine::PieceTranslator>> helpers;
    std::vector<engine::PieceTranslator*> translators{&translator};
    for (unsigned t = 1; t < threads; ++t) {
      helpers.push_back(std::make_unique<engine::PieceTranslator>(index, table, limits, source.size()));
      translators.push_back(helpers.back().get());
    }
    engine::TranslateInParallel(source, index, translators, limits, stretches);
  }
  engine::CheckEveryStep(source, stretches, index, translator, entries.size(), limits);
  if (stretches.size() == 1) return std::move(stretches.front().out);

  std::size_t size = 0;
  for (const engine::Stretch& s : stretches) size += s.out.size();
  Text out;
  ReserveLarge(out, size);
  for (engine::Stretch& s : stretches) {
    out.append(s.out);
    std::string().swap(s.out);
  }
  return out;
}

}  // namespace teochew
