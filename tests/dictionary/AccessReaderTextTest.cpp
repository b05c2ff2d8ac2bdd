/*
 * Checks the decoders an Access reader relies on by feeding each one bytes or numbers and
 * comparing the UTF-8 string it returns. Jet4 text is either UTF-16LE or, after a leading FF FE, a
 * compressed form in which each byte is one character until a zero byte switches to two-byte
 * UTF-16LE units and back again. Malformed input must throw BadValue. Code-page text and the
 * number, money and date formatters are tested by direct calls.
 */
#include "AccessReaderText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace teochew {
namespace {

// Builds a byte string from ints so that bytes above 0x7F and embedded zeros can be written
// without escapes.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(Jet4Text, DecodesUtf16AndCompressedUnicode) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // Each case pairs raw bytes with the UTF-8 they must decode to. The last case shows that FF FE
  // followed by a zero byte opens a UTF-16 run, so a value may itself begin with U+FEFF.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"UTF-16LE", Bytes({0x11, 0x62, 0xEC, 0x4E}), "我们"},
      {"a surrogate pair (U+20546)", Bytes({0x41, 0xD8, 0x46, 0xDD}), "𠕆"},
      {"pairs beside other text", Bytes({0x3F, 0x96, 0x45, 0xD8, 0xD3, 0xDF}), "阿𡟓"},
      {"compressed ASCII", Bytes({0xFF, 0xFE, 'a', 'b', 'c'}), "abc"},
      {"compressed Latin-1", Bytes({0xFF, 0xFE, 0xE9}), "é"},
      {"compressed, then UTF-16 after a zero byte", Bytes({0xFF, 0xFE, 'a', 0, 0x2D, 0x4E}), "a中"},
      {"and back", Bytes({0xFF, 0xFE, 'a', 0, 0x2D, 0x4E, 0, 'b'}), "a中b"},
      {"a pair inside an uncompressed run",
       Bytes({0xFF, 0xFE, 0, 0x53, 0xD8, 0x09, 0xDC, 0, '!'}), "𤰉!"},
      {"FF FE alone is an empty compressed value", Bytes({0xFF, 0xFE}), ""},
      {"U+FEFF stored uncompressed", Bytes({0xFF, 0xFE, 0, 0xFF, 0xFE}), "\uFEFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeJet4Text(c.bytes), c.text) << c.what;
}

TEST(Jet4Text, RefusesWhatAccessNeverStores) {
  const std::vector<std::string> bad = {
      Bytes({0x11}),                          // odd byte count
      Bytes({0x11, 0x62, 0x41}),              // odd byte count after a character
      Bytes({0x41, 0xD8}),                    // high surrogate at the end
      Bytes({0x46, 0xDD, 0x41, 0xD8}),        // low surrogate first
      Bytes({0x41, 0xD8, 0x41, 0x00}),        // high surrogate, then no low one
      Bytes({0xFF, 0xFE, 0, 0x2D}),           // half a character in an uncompressed run
      Bytes({0xFF, 0xFE, 0, 0x41, 0xD8, 0, 'a'}),  // pair cut by a switch to compressed
  };
  // Every entry is malformed in a way that must throw BadValue rather than yield partial text.
  // This includes a surrogate pair cut by a zero byte that switches back to compressed mode.
  for (const std::string& bytes : bad) EXPECT_THROW(DecodeJet4Text(bytes), BadValue);
}

TEST(CodePageText, DecodesTheRecordedCodePageAnd936WhenNone) {
  struct Case {
    unsigned codePage;
    std::string bytes;
    std::string text;
  };
  // Code page 0 means none was recorded and decodes as 936, giving the same text as the explicit
  // 936 case.
  const std::vector<Case> cases = {
      {0, "\xC4\xE3\xBA\xC3", "你好"},
      {936, "\xC4\xE3\xBA\xC3 ok", "你好 ok"},
      {1252, "caf\xE9 \x80", "café €"},
      {950, "\xA7\x41", "你"},
      {65001, "𠕆", "𠕆"},
  };
  for (const Case& c : cases) {
    CodePageDecoder decoder(c.codePage);
    EXPECT_EQ(decoder.Decode(c.bytes), c.text) << c.codePage;
    // Decoding the same bytes twice with one decoder checks that no state carries over between
    // calls.
    EXPECT_EQ(decoder.Decode(c.bytes), c.text) << c.codePage << " (again, same decoder)";
  }
  EXPECT_THROW(CodePageDecoder(936).Decode("\xC4"), BadValue);  // half a character
  // An unknown code page is refused when the decoder is built, before any bytes are seen.
  EXPECT_THROW(CodePageDecoder(54321), BadValue);
}

TEST(ValueText, NumbersMoneyAndDates) {
  EXPECT_EQ(FormatDouble(0.1), "0.1");
  EXPECT_EQ(FormatDouble(-2.5), "-2.5");
  EXPECT_EQ(FormatDouble(3), "3");
  EXPECT_EQ(FormatSingle(0.1f), "0.1");

  // Money is an integer count of ten-thousandths, so 125000 gives 12.5 and -1 gives -0.0001.
  // INT64_MIN checks that the sign is handled without overflowing on negation.
  EXPECT_EQ(FormatMoney(125000), "12.5");
  EXPECT_EQ(FormatMoney(30000), "3");
  EXPECT_EQ(FormatMoney(-1), "-0.0001");
  EXPECT_EQ(FormatMoney(INT64_MIN), "-922337203685477.5808");

  // Dates count days from 1899-12-30, with the fraction as the time of day, and a time is printed
  // only when it is nonzero. For -1.25 the integer part picks 1899-12-29, and the 0.25 fraction
  // still adds six hours forward.
  EXPECT_EQ(FormatAccessDate(0), "1899-12-30");
  EXPECT_EQ(FormatAccessDate(1.5), "1899-12-31 12:00:00");
  EXPECT_EQ(FormatAccessDate(-1.25), "1899-12-29 06:00:00");
  EXPECT_EQ(FormatAccessDate(45351), "2024-02-29");
  EXPECT_EQ(FormatAccessDate(45351 + (13 * 3600 + 5 * 60 + 9) / 86400.0), "2024-02-29 13:05:09");
  // A fraction within rounding of a whole day rolls over to the next midnight and prints no time.
  EXPECT_EQ(FormatAccessDate(45351.9999999999), "2024-03-01");
  // These two values are the accepted extremes, years 9999 and 100. Values far beyond either end
  // throw BadValue.
  EXPECT_EQ(FormatAccessDate(2958465), "9999-12-31");
  EXPECT_EQ(FormatAccessDate(-657434), "0100-01-01");
  EXPECT_THROW(FormatAccessDate(1e300), BadValue);
  EXPECT_THROW(FormatAccessDate(-1e7), BadValue);
}

}  // namespace
}  // namespace teochew
