#include "Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// Long texts are checked sixteen bytes at a time where the processor allows: on texts of every
// length, mostly well-formed, with every kind of fault at every place in and between blocks, the
// answer is the one of the check that goes a character at a time.
TEST(FindInvalidUtf8, AnswersAsTheBytewiseCheckOnLongTexts) {
  const std::vector<std::string> pieces = {
      "a", "\x7F", "\xC2\x80", "\xDF\xBF", "我", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80", "𠕆", "\xF4\x8F\xBF\xBF", "\xEF\xBB\xBF"};
  const std::vector<std::string> faults = {
      "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xE4\xB8", "\xE4",
      "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF0\x90\x80", "\xFF", "\xFE", "\xC2\xC2"};
  std::mt19937 rng(20261216);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = rng() % 160;
    const int faultChance = round % 4 == 0 ? 0 : static_cast<int>(rng() % 40) + 1;
    while (text.size() < length) {
      if (faultChance != 0 && static_cast<int>(rng() % 1000) < faultChance)
        text += faults[rng() % faults.size()];
      else if (rng() % 8 == 0)
        text += std::string(rng() % 40, 'x');
      else
        text += pieces[rng() % pieces.size()];
    }
    ASSERT_EQ(FindInvalidUtf8(text), FindInvalidUtf8Bytewise(text)) << testing::PrintToString(text);
  }
  // One fault in a long text, at each place of the blocks around it.
  const std::string base = [] {
    std::string t;
    while (t.size() < 200) t += "我们𠕆ab";
    return t;
  }();
  for (const std::string& fault : faults) {
    for (std::size_t at = 0; at < 100; ++at) {
      std::string text = base.substr(0, at) + fault + base.substr(at);
      ASSERT_EQ(FindInvalidUtf8(text), FindInvalidUtf8Bytewise(text)) << testing::PrintToString(text);
      text = base + base.substr(0, at) + fault;  // at the very end
      ASSERT_EQ(FindInvalidUtf8(text), FindInvalidUtf8Bytewise(text)) << testing::PrintToString(text);
    }
  }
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
