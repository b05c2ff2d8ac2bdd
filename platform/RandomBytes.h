#pragma once

#include <cstddef>

namespace teochew {

// Fills `bytes` from the system's random source, or, when it has none to give, with bytes that
// at least differ between calls and between processes. For names that must not be guessed
// easily, not for keys.
void FillRandomBytes(unsigned char* bytes, std::size_t count);

}  // namespace teochew
