#include "TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace teochew {
namespace {

// What decoding `text` gives when it arrives in the given parts: the text, or the error.
std::string Decode(std::string_view text, const std::vector<std::size_t>& cuts) {
  InputDecoder decoder("UTF-8");
  std::string out;
  try {
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      decoder.Feed(text.substr(from, cut - from), false, out);
      from = cut;
    }
    decoder.Feed(text.substr(from), true, out);
  } catch (const EncodingError& e) {
    return std::string("error: ") + e.what();
  }
  return out;
}

// However the text is cut into parts, UTF-8 comes out as it went in, and a fault is reported at
// the same byte as when the text comes whole.
TEST(InputDecoder, Utf8GivesTheSameWhereverThePartsEnd) {
  const std::vector<std::string> texts = {
      "我们𠕆a硬\xEF\xBB\xBF" "b",
      "ab\xFF" "c",
      "我们\xE4\xB8",              // cut short at the end
      "我\xE4\xB8" "a们",           // cut short inside
      "\xF0\xA0\x95\x80\x80我",     // a continuation byte too many
      "硬\xED\xA0\x80",             // a surrogate
      "\xE4\xF0\x90\x80\x80",       // a lead byte where a continuation belongs
      "好\xF4\x90\x80\x80",         // beyond U+10FFFF
      "\xC0\x80",                   // overlong
  };
  for (const std::string& text : texts) {
    const std::string whole = Decode(text, {});
    for (std::size_t a = 0; a <= text.size(); ++a) {
      EXPECT_EQ(Decode(text, {a}), whole) << "cut at " << a << " of " << testing::PrintToString(text);
      for (std::size_t b = a; b <= text.size(); ++b)
        EXPECT_EQ(Decode(text, {a, b}), whole) << "cut at " << a << ", " << b << " of " << testing::PrintToString(text);
    }
    std::vector<std::size_t> bytes;
    for (std::size_t k = 1; k < text.size(); ++k) bytes.push_back(k);
    EXPECT_EQ(Decode(text, bytes), whole) << "byte by byte: " << testing::PrintToString(text);
  }
  EXPECT_EQ(Decode("我们\xE4\xB8", {}), "error: not valid UTF-8 at byte 6");
}

}  // namespace
}  // namespace teochew
