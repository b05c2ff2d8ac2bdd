/*
 * Asks getrandom for every byte at once, and falls back when it gives fewer or fails.
 */
#include "RandomBytes.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace teochew {

void FillRandomBytes(unsigned char* bytes, std::size_t count) {
  if (::getrandom(bytes, count, 0) == static_cast<ssize_t>(count)) return;
  static std::atomic<unsigned> counter{0};
  // The counter differs per call and the multiplied process id differs per process. Only the first
  // sizeof(unsigned) bytes carry that value; the rest are zero.
  const unsigned value = counter++ ^ static_cast<unsigned>(::getpid()) * 2654435761u;
  std::memset(bytes, 0, count);
  std::memcpy(bytes, &value, count < sizeof value ? count : sizeof value);
}

}  // namespace teochew
