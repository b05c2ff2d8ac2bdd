#include "Text.h"

#include <gtest/gtest.h>

namespace teochew {
namespace {

TEST(FindInvalidUtf8, AcceptsWellFormedText) {
  EXPECT_EQ(FindInvalidUtf8(""), std::nullopt);
  EXPECT_EQ(FindInvalidUtf8("abc 我们 𠕆 \x7f"), std::nullopt);
  EXPECT_EQ(FindInvalidUtf8("\xF4\x8F\xBF\xBF"), std::nullopt);  // U+10FFFF
}

TEST(FindInvalidUtf8, GivesOffsetOfFirstBadSequence) {
  struct Case {
    std::string bytes;
    std::size_t offset;
  };
  const Case cases[] = {
      {"ab\x80", 2},                 // stray continuation byte
      {"我\xE4\xBB", 3},             // cut short at the end
      {"a\xC0\xAF", 1},              // overlong
      {"a\xE0\x80\xAF", 1},          // overlong, three bytes
      {"\xED\xA0\x80", 0},           // surrogate
      {"\xF4\x90\x80\x80", 0},       // above U+10FFFF
      {"x\xFFy", 1},
      {"我\xE4\xBBx", 3},            // continuation replaced by ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(FindInvalidUtf8(c.bytes), c.offset) << c.bytes;
}

}  // namespace
}  // namespace teochew
