#pragma once

// The compiler's and the system's extensions that the core uses, each behind a plain name with
// a fallback, so that another compiler or system changes this file and no caller.

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace teochew {

// Starts fetching the cache line at `address`; only a hint, nothing when the compiler has none.
inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// A signed integer wide enough for any sum of sizes and size changes of texts held in memory
// (each below 2^64, counted at most 2^64 times).
#if defined(__SIZEOF_INT128__)
__extension__ using WideInt = __int128;
#else
#error "a 128-bit signed integer type is needed: name the compiler's own as WideInt here"
#endif

// Asks the system to back [begin, begin + bytes) with huge pages where it has them, so that
// filling a large buffer does not stop at every 4 KiB page; only a hint.
inline void AdviseHugePages(void* begin, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (bytes < 2 * kHuge) return;
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHuge - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

// Reserves `bytes` of address space, readable and writable, with no memory behind it until a page
// is first written; nullptr when the system cannot. Lets a buffer grow up to `bytes` in place.
inline void* ReserveAddressSpace(std::size_t bytes) {
#if defined(__linux__)
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  AdviseHugePages(p, bytes);
  return p;
#else
  (void)bytes;
  return nullptr;
#endif
}

inline void ReleaseAddressSpace(void* begin, std::size_t bytes) {
#if defined(__linux__)
  munmap(begin, bytes);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace teochew
