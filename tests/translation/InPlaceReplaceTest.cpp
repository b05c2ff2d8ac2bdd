#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ReplaceAll.h"
#include "engine/InPlaceReplace.h"

namespace teochew::engine {
namespace {

// The in-place rewrite (from the front, from the end, or moved first, as the pattern asks)
// against ReplaceAll, on texts and wordings of a few letters so that occurrences touch, overlap
// and fill the text.
TEST(ReplaceAllInPlace, GivesWhatReplaceAllGives) {
  std::mt19937 rng(11);
  const auto word = [&](int lo, int hi) {
    std::string s;
    for (int n = std::uniform_int_distribution<int>(lo, hi)(rng); n > 0; --n)
      s += "ab"[std::uniform_int_distribution<int>(0, 1)(rng)];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string text = word(0, 40);
    const std::string pattern = word(1, 4);
    const std::string replacement = word(0, 7);
    GrowableBytes bytes(64);
    bytes.Assign(text);
    ReplaceAllInPlace(bytes, pattern, replacement, CountOccurrences(text, pattern));
    ASSERT_EQ(std::string(bytes.view()), ReplaceAll(text, pattern, replacement))
        << "text " << text << ", " << pattern << " -> " << replacement;
  }
}

}  // namespace
}  // namespace teochew::engine
