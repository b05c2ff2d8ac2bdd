#pragma once

#include <cstddef>

namespace teochew {

// Readies the heap of a process that is about to build large tables (a dictionary's index, the
// runs it translated, a window of text): grows it by `bytes` of address space at once, asks the
// system to back that room with huge pages, and has the allocator keep what is freed for later
// requests instead of giving it back; threads started later allocate from that heap too.
// Filling tens of megabytes otherwise stops at every 4 KiB page, and on a virtual machine those
// stops can take as long as the work itself. Memory is only taken where it is written, as
// before. Only a hint: nothing where the allocator or the system has no such controls.
void PrepareHeapForLargeTables(std::size_t bytes);

}  // namespace teochew
