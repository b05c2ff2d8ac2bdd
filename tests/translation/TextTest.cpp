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

// Every length's first and last code point, and one beyond U+FFFF in use: encoding gives
// well-formed UTF-8 of the right length, and both decoders give the code point back.
TEST(Utf8Codec, EncodesAndDecodesEveryLengthAtItsEdges) {
  const struct {
    char32_t codePoint;
    std::size_t length;
  } cases[] = {{0x00, 1},   {0x7F, 1},     {0x80, 2},     {0x7FF, 2},     {0x800, 3},
               {0xFFFF, 3}, {0x10000, 4}, {0x20546, 4}, {0x10FFFF, 4}};
  std::string all;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    const std::string bytes = EncodeUtf8(c.codePoint);
    EXPECT_EQ(bytes.size(), c.length);
    EXPECT_EQ(FindInvalidUtf8(bytes), std::nullopt);
    EXPECT_EQ(SequenceLength(static_cast<unsigned char>(bytes[0])), c.length);
    const DecodedCharacter d = DecodeCharacter(bytes, 0);
    EXPECT_EQ(d.codePoint, c.codePoint);
    EXPECT_EQ(d.length, c.length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(DecodeNextCharacter(p), c.codePoint);
    EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(bytes.data()) + c.length);
    all += bytes;
  }
  EXPECT_EQ(CountCharacters(all), std::size(cases));
  EXPECT_EQ(ToShowableUtf8(all), all);
}

}  // namespace
}  // namespace teochew
