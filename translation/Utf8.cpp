#include "Utf8.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace teochew {

std::optional<std::size_t> FindInvalidUtf8Bytewise(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // no overlong forms
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return i;
    }
    if (i + len > n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k)
      if (!IsContinuationByte(s[i + k])) return i;
    i += len;
  }
  return std::nullopt;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TEOCHEW_UTF8_BLOCKS 1

namespace {

constexpr char Bits(int bits) { return static_cast<char>(bits); }

// Sixteen bytes at a time with SSSE3, after the method of Keiser and Lemire ("Validating UTF-8
// in less than one instruction per byte", 2021): three table lookups classify every byte
// together with the one before it, the bytes two and three places back tell where the third or
// fourth byte of a sequence must stand, and whatever does not fit leaves a bit set. Gives where
// the byte-wise check must take over: the start of the block where a fault showed, or the end of
// the last whole block.
__attribute__((target("ssse3"))) std::size_t Utf8BlocksChecked(const unsigned char* s, std::size_t n) {
  constexpr int kTooShort = 1 << 0;
  constexpr int kTooLong = 1 << 1;
  constexpr int kOverlong3 = 1 << 2;
  constexpr int kTooLarge = 1 << 3;
  constexpr int kSurrogate = 1 << 4;
  constexpr int kOverlong2 = 1 << 5;
  constexpr int kTooLarge1000 = 1 << 6;
  constexpr int kOverlong4 = 1 << 6;
  constexpr int kTwoContinuations = 1 << 7;
  constexpr int kCarry = kTooShort | kTooLong | kTwoContinuations;
  constexpr int kLarge = kCarry | kTooLarge | kTooLarge1000;
  // By the high half of the byte before: what may follow it.
  const __m128i before1High = _mm_setr_epi8(
      Bits(kTooLong), Bits(kTooLong), Bits(kTooLong), Bits(kTooLong),  // 0_ .. 7_: ASCII
      Bits(kTooLong), Bits(kTooLong), Bits(kTooLong), Bits(kTooLong),
      Bits(kTwoContinuations), Bits(kTwoContinuations), Bits(kTwoContinuations), Bits(kTwoContinuations),
      Bits(kTooShort | kOverlong2),                        // C_
      Bits(kTooShort),                                     // D_
      Bits(kTooShort | kOverlong3 | kSurrogate),           // E_
      Bits(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));  // F_
  // By the low half of the byte before.
  const __m128i before1Low = _mm_setr_epi8(
      Bits(kCarry | kOverlong3 | kOverlong2 | kOverlong4), Bits(kCarry | kOverlong2), Bits(kCarry), Bits(kCarry),
      Bits(kCarry | kTooLarge), Bits(kLarge), Bits(kLarge), Bits(kLarge), Bits(kLarge), Bits(kLarge), Bits(kLarge),
      Bits(kLarge), Bits(kLarge), Bits(kLarge | kSurrogate), Bits(kLarge), Bits(kLarge));
  // By the high half of the byte itself.
  const __m128i ownHigh = _mm_setr_epi8(
      Bits(kTooShort), Bits(kTooShort), Bits(kTooShort), Bits(kTooShort),  // ASCII
      Bits(kTooShort), Bits(kTooShort), Bits(kTooShort), Bits(kTooShort),
      Bits(kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4),  // 8_
      Bits(kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge),                   // 9_
      Bits(kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge),                   // A_, B_
      Bits(kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge),
      Bits(kTooShort), Bits(kTooShort), Bits(kTooShort), Bits(kTooShort));  // C_ .. F_
  const __m128i lowHalf = _mm_set1_epi8(0x0F);
  // A lead byte in the last three places of a block needs bytes beyond it.
  const __m128i lastLeads = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          Bits(0xF0 - 1), Bits(0xE0 - 1), Bits(0xC0 - 1));
  const __m128i zero = _mm_setzero_si128();
  __m128i previous = zero;
  __m128i incomplete = zero;  // of the block before, when it was not all ASCII
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i error = incomplete;  // an all-ASCII block cannot finish a character
    if (_mm_movemask_epi8(input) == 0) {
      incomplete = zero;
    } else {
      const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
      const __m128i special = _mm_and_si128(
          _mm_and_si128(_mm_shuffle_epi8(before1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), lowHalf)),
                        _mm_shuffle_epi8(before1Low, _mm_and_si128(prev1, lowHalf))),
          _mm_shuffle_epi8(ownHigh, _mm_and_si128(_mm_srli_epi16(input, 4), lowHalf)));
      const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 14), _mm_set1_epi8(Bits(0xE0 - 0x80)));
      const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(input, previous, 13), _mm_set1_epi8(Bits(0xF0 - 0x80)));
      const __m128i mustContinue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(Bits(0x80)));
      error = _mm_xor_si128(mustContinue, special);
      incomplete = _mm_subs_epu8(input, lastLeads);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, zero)) != 0xFFFF) return i;
    previous = input;
  }
  return i;
}

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();  // in case this runs before the program's own start-up has done it
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

}  // namespace
#endif

std::optional<std::size_t> FindInvalidUtf8(std::string_view bytes) {
#ifdef TEOCHEW_UTF8_BLOCKS
  if (bytes.size() >= 64 && HasSsse3()) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    // Every character that ends before the last three bytes the blocks checked is well-formed
    // (a fault that shows in a block can lie in a character that starts up to three bytes before
    // it): the byte-wise check goes on from the start of the character that holds the first of
    // those three, and stops at the first fault.
    std::size_t from = Utf8BlocksChecked(s, bytes.size());
    from = from < 3 ? 0 : from - 3;
    while (from > 0 && IsContinuationByte(s[from])) --from;
    const std::optional<std::size_t> bad = FindInvalidUtf8Bytewise(bytes.substr(from));
    if (bad) return from + *bad;
    return std::nullopt;
  }
#endif
  return FindInvalidUtf8Bytewise(bytes);
}

std::string ToShowableUtf8(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const std::optional<std::size_t> bad = FindInvalidUtf8(bytes);
    if (!bad) {
      out += bytes;
      break;
    }
    out += bytes.substr(0, *bad);
    out += kUtf8ReplacementCharacter;
    bytes.remove_prefix(*bad + 1);
  }
  return out;
}

}  // namespace teochew
