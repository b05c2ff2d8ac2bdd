#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace teochew {

// One array of a built index, as it lies in memory.
struct ImageArray {
  const void* data;
  std::size_t elementSize;
  std::size_t count;

  template <class T>
  static ImageArray Of(const T* data, std::size_t count) {
    return {data, sizeof(T), count};
  }
  std::size_t Bytes() const { return elementSize * count; }
};

// What a built index is made of, to be kept in a file and read again as it is: its numbers and
// its arrays, each in an order that the index's kind fixes.
struct IndexImage {
  std::vector<std::uint64_t> numbers;
  std::vector<ImageArray> arrays;
};

}  // namespace teochew
