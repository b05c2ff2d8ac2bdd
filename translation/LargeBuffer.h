#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace teochew {

// Reserves room for `count` elements in `buffer` (a vector or a string); a large buffer is asked
// for in huge pages where the system has them, so that filling it does not stop at every 4 KiB
// page (which, for a text of tens of megabytes, costs as much as translating it).
template <class Buffer>
void ReserveLarge(Buffer& buffer, std::size_t count) {
  buffer.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  const std::size_t bytes = buffer.capacity() * sizeof(buffer[0]);
  if (bytes < 2 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + bytes) & ~(kHuge - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
#endif
}

}  // namespace teochew
