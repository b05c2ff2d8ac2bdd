#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "PatternIndex.h"
#include "engine/PieceTranslator.h"
#include "engine/Stretches.h"

namespace teochew::engine {

// The reference fails when the whole text, after any one entry, is larger than the limit. The
// stretches, translated, show only the text after the last entry; this throws OutputTooLarge
// when the text after some earlier entry is larger than the limit.
void CheckEveryStep(std::string_view source, const std::vector<Stretch>& stretches, const PatternIndex& index,
                    PieceTranslator& translator, std::size_t entryCount, const ApplyLimits& limits);

}  // namespace teochew::engine
