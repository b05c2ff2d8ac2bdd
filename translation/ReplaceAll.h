#pragma once

#include <string_view>

#include "Text.h"

namespace teochew {

// Replaces every occurrence of pattern in text, leftmost first and never overlapping; the
// search resumes right after each match, so a replacement is never searched again by the same
// call. Matching is exact and case-sensitive. An empty pattern leaves the text as it is.
Text ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

}  // namespace teochew
