#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "Platform.h"

namespace teochew::engine {

// Bytes in one block of memory that changes size in place: as much address space as the text
// may ever take is reserved at once where the system allows it (memory comes as pages are
// written), else the block is reallocated. Either way a large block grows without the old and the
// new text both being held where the system can remap pages, and without a copy where it can
// reserve address space.
class GrowableBytes {
 public:
  // `maxSize`: the most the text will ever hold.
  explicit GrowableBytes(std::size_t maxSize) {
    if (maxSize >= kReserveFrom) {
      data_ = static_cast<char*>(ReserveAddressSpace(maxSize));
      if (data_ != nullptr) reserved_ = capacity_ = maxSize;
    }
  }
  ~GrowableBytes() {
    if (reserved_ != 0)
      ReleaseAddressSpace(data_, reserved_);
    else
      std::free(data_);
  }
  GrowableBytes(const GrowableBytes&) = delete;
  GrowableBytes& operator=(const GrowableBytes&) = delete;

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

  // Changes the size; the first min(old, new) bytes stay.
  void Resize(std::size_t size) {
    if (reserved_ == 0 && (size > capacity_ || size < capacity_ / 2)) {
      void* moved = std::realloc(data_, size == 0 ? 1 : size);
      if (moved == nullptr) throw std::bad_alloc();
      data_ = static_cast<char*>(moved);
      capacity_ = size;
      AdviseHugePages(data_, capacity_);
    }
    if (size > capacity_) throw std::bad_alloc();
    size_ = size;
  }

  void Assign(std::string_view text) {
    Resize(text.size());
    if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  }

 private:
  static constexpr std::size_t kReserveFrom = std::size_t{1} << 26;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t reserved_ = 0;
};

// The number of occurrences ReplaceAll(text, pattern, ...) replaces: leftmost first, never
// overlapping. `pattern` is not empty.
std::size_t CountOccurrences(std::string_view text, std::string_view pattern);

// text = ReplaceAll(text, pattern, replacement), done in place, given `count`, the number of
// occurrences (CountOccurrences); the text never takes more memory than the larger of its old and
// its new size. `pattern` is not empty.
void ReplaceAllInPlace(GrowableBytes& text, std::string_view pattern, std::string_view replacement,
                       std::size_t count);

}  // namespace teochew::engine
