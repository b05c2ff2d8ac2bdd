#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace teochew {

// The one UTF-8 codec of the program: every place that takes UTF-8 apart or puts it together
// uses these. Decoding functions marked "well-formed" trust their input (the core's text has
// been checked at the edge with FindInvalidUtf8); they never read past its end, whatever it is.

// EF BB BF: U+FEFF at the start of a text, the byte-order mark some editors write.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// U+FFFD, what a byte that cannot be shown is shown as.
inline constexpr std::string_view kUtf8ReplacementCharacter = "\xEF\xBF\xBD";

// A byte that continues a character (10xxxxxx) rather than starting one.
constexpr bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the character that `lead` starts in well-formed UTF-8: 1 to 4.
constexpr std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// One character of well-formed UTF-8: its code point and how many bytes it takes.
struct DecodedCharacter {
  char32_t codePoint;
  std::size_t length;
};

// The character that starts at byte `at` (< text.size()) of well-formed UTF-8. A sequence cut
// short by the end of the text is decoded as far as it goes.
inline DecodedCharacter DecodeCharacter(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = SequenceLength(lead);
  char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (std::size_t k = 1; k < length && at + k < text.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
  return {cp, length};
}

// The character at `p` in well-formed UTF-8, moving `p` past it: for inner loops whose caller
// knows a whole character lies ahead.
inline char32_t DecodeNextCharacter(const unsigned char*& p) {
  const char32_t c = *p;
  if (c < 0x80) {
    ++p;
    return c;
  }
  if (c < 0xE0) {
    const char32_t cp = ((c & 0x1F) << 6) | (p[1] & 0x3Fu);
    p += 2;
    return cp;
  }
  if (c < 0xF0) {
    const char32_t cp = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    p += 3;
    return cp;
  }
  const char32_t cp = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
  p += 4;
  return cp;
}

inline constexpr char32_t kNotACharacter = 0xFFFFFFFF;

// One character of UTF-8 from [p, end), moving `p` past it, for text that may not be
// well-formed: kNotACharacter, with `p` where it was, where the bytes are not (overlong forms,
// surrogates and values above U+10FFFF included).
inline char32_t DecodeNextCheckedCharacter(const unsigned char*& p, const unsigned char* end) {
  const char32_t c = *p;
  if (c < 0x80) {
    ++p;
    return c;
  }
  const auto tail = [&](std::ptrdiff_t n) {
    if (end - p <= n) return false;
    for (std::ptrdiff_t k = 1; k <= n; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    return true;
  };
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF && tail(1)) {
    cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
    p += 2;
    return cp;
  }
  if (c >= 0xE0 && c <= 0xEF && tail(2)) {
    cp = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotACharacter;
    p += 3;
    return cp;
  }
  if (c >= 0xF0 && c <= 0xF4 && tail(3)) {
    cp = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return kNotACharacter;
    p += 4;
    return cp;
  }
  return kNotACharacter;
}

// Writes the UTF-8 form of a code point (at most U+10FFFF) at `to`, which has room for four
// bytes; gives where the next one goes. For writers that fill a buffer they have sized.
inline char* PutUtf8(char* to, char32_t c) {
  if (c < 0x80) {
    *to++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *to++ = static_cast<char>(0xC0 | (c >> 6));
    *to++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *to++ = static_cast<char>(0xE0 | (c >> 12));
    *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *to++ = static_cast<char>(0xF0 | (c >> 18));
    *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return to;
}

// Appends the UTF-8 form of a code point (at most U+10FFFF).
inline void AppendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(PutUtf8(bytes, c) - bytes));
}

inline std::string EncodeUtf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

// Characters of well-formed UTF-8 (of other bytes: every byte that is not a continuation byte).
inline std::size_t CountCharacters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += IsContinuationByte(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence (overlong forms,
// surrogates and values above U+10FFFF count as ill-formed), or nullopt when all is well.
std::optional<std::size_t> FindInvalidUtf8(std::string_view bytes);
// The same, one character after the other, on any machine: what FindInvalidUtf8 falls back on,
// and what it is tested against.
std::optional<std::size_t> FindInvalidUtf8Bytewise(std::string_view bytes);

// `bytes` as well-formed UTF-8 that can be shown: every byte that does not start a well-formed
// sequence becomes U+FFFD; well-formed text comes back as it is.
std::string ToShowableUtf8(std::string_view bytes);

}  // namespace teochew
