#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "EntryTable.h"
#include "PatternIndex.h"
#include "PieceTranslator.h"

namespace teochew::engine {

// A stretch of the source, cut where a separator starts (or at its ends), translated on its own
// into `out`; `growth` adds up the growth of all its pieces (at most SIZE_MAX).
struct Stretch {
  std::size_t begin;
  std::size_t end;
  std::string out;
  std::size_t growth = 0;
};

// Cuts the source into about `count` stretches of similar size, each cut where a separator
// starts, so that no piece is ever cut.
std::vector<Stretch> CutIntoStretches(std::string_view source, const PatternIndex& index, std::size_t count);

// Translates source[stretch.begin, stretch.end) into stretch.out on the calling thread. Throws
// OutputTooLarge once the stretch's translation alone is longer than the limit.
void TranslateStretch(std::string_view source, const PatternIndex& index, PieceTranslator& translator,
                      Stretch& stretch, const ApplyLimits& limits);

// Translates the stretches on several threads, one per translator, each taking the next stretch
// not yet taken. Throws OutputTooLarge once the translations together are longer than the limit.
void TranslateInParallel(std::string_view source, const PatternIndex& index,
                         const std::vector<PieceTranslator*>& translators, const ApplyLimits& limits,
                         std::vector<Stretch>& stretches);

}  // namespace teochew::engine
