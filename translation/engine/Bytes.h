#pragma once

// Copying and comparing the few bytes of a word without a call into the C library, which costs
// more than the work itself at this size: two fixed-size moves that overlap cover any length in
// their range.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "LargeBuffer.h"

namespace teochew::engine {

template <std::size_t N>
void CopyTwo(char* to, const char* from, std::size_t n) {
  char head[N], tail[N];
  std::memcpy(head, from, N);
  std::memcpy(tail, from + n - N, N);
  std::memcpy(to, head, N);
  std::memcpy(to + n - N, tail, N);
}

inline void CopyBytes(char* to, const char* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    CopyTwo<16>(to, from, n);
  } else if (n >= 8) {
    CopyTwo<8>(to, from, n);
  } else if (n >= 4) {
    CopyTwo<4>(to, from, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

template <std::size_t N>
bool SameTwo(const char* a, const char* b, std::size_t n) {
  return std::memcmp(a, b, N) == 0 && std::memcmp(a + n - N, b + n - N, N) == 0;
}

inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return SameTwo<8>(a, b, n);
  if (n >= 4) return SameTwo<4>(a, b, n);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Makes `out` `n` bytes longer, at least doubling its room when it must grow, and gives where
// the new bytes start.
inline char* GrowBy(std::string& out, std::size_t n) {
  const std::size_t size = out.size();
  if (out.capacity() - size < n) ReserveLarge(out, std::max(out.capacity() * 2, size + n));
  out.resize(size + n);
  return out.data() + size;
}

// Appends `n` bytes from `from` to `out`.
inline void AppendBytes(std::string& out, const char* from, std::size_t n) { CopyBytes(GrowBy(out, n), from, n); }

}  // namespace teochew::engine
