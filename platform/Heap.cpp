#include "Heap.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace teochew {

#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
namespace {
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;  // Linux 6.1 on; older kernels refuse it, and nothing changes
#endif
}  // namespace
#endif

void PrepareHeapForLargeTables(std::size_t bytes) {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  if (bytes > std::size_t{INT_MAX}) bytes = INT_MAX;
  // Blocks up to the allocator's largest threshold come from the heap (larger ones are mapped
  // apart, and advised where they are reserved), and memory freed there stays for reuse.
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // Other threads allocate from this heap as well, not from arenas of their own, which would
  // be filled page by page (the tables are built once and reused, so the lock is seldom taken).
  mallopt(M_ARENA_MAX, 1);
  // One small request while the allocator pads every growth by `bytes` grows the heap by that
  // much; the pad then goes back to a smaller step for later growth. The heap's end is first
  // moved up to a huge page's boundary (the allocator passes over the gap as another's), so that
  // the room it hands out from then on starts on one.
  auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (before != static_cast<std::uintptr_t>(-1) && (before & (kHugePage - 1)) != 0) {
    const std::uintptr_t gap = kHugePage - (before & (kHugePage - 1));
    if (sbrk(static_cast<intptr_t>(gap)) != reinterpret_cast<void*>(-1)) before += gap;
  }
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  void* volatile probe = std::malloc(kMiB);  // volatile: the pair may not be left out
  std::free(probe);
  mallopt(M_TOP_PAD, static_cast<int>(16 * kMiB));
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = after & ~(kHugePage - 1);
  if (before != static_cast<std::uintptr_t>(-1) && first < last) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The request wrote the allocator's marks into the first 2 MiB before the advice, in small
    // pages, and the system would then fill the rest of them page by page too: that part is made
    // one huge page now (where the system can; the next requests land there).
    madvise(reinterpret_cast<void*>(first), kHugePage, kCollapse);
  }
#else
  (void)bytes;
#endif
}

}  // namespace teochew
