#include "StreamTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teochew {
namespace {

// Where a streamed text may be cut: the start of its last stretch of characters that no pattern
// holds (separators), in bytes, searched from `from` on; 0 for none.
TEST(StreamTranslatorTest, LastCutIsWhereTheLastStretchOfSeparatorsStarts) {
  // Patterns hold 我, 们 and a; everything else is a separator.
  const std::vector<Entry> entries = {{"我们", "阮"}, {"a", "b"}};
  const StreamTranslator stream(entries);
  struct Case {
    std::string text;
    std::size_t from;
    std::size_t cut;
  };
  const std::vector<Case> cases = {
      {"我们", 0, 0},                 // no separator
      {"我，们", 0, 3},               // one, of three bytes
      {"我，。们", 0, 3},             // a stretch of two: where it starts
      {"a b，我。", 0, 9},            // the last of several
      {"我们。", 0, 6},               // at the end
      {"，，我", 3, 3},               // a stretch that began before `from`: from itself
      {"，我们", 3, 0},               // none after `from`
      {"𠕆a", 0, 0},                  // a character of four bytes at the start
      {"a𠕆", 0, 1},
      {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(stream.LastCut(c.text, c.from), c.cut) << c.text << " from " << c.from;
}

}  // namespace
}  // namespace teochew
