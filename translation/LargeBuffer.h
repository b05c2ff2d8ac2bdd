#pragma once

#include <cstddef>

#include "Platform.h"

namespace teochew {

// Reserves room for `count` elements in `buffer` (a vector or a string); a large buffer is asked
// for in huge pages where the system has them, so that filling it does not stop at every 4 KiB
// page (which, for a text of tens of megabytes, costs as much as translating it).
template <class Buffer>
void ReserveLarge(Buffer& buffer, std::size_t count) {
  buffer.reserve(count);
  AdviseHugePages(buffer.data(), buffer.capacity() * sizeof(buffer[0]));
}

}  // namespace teochew
