#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "CompiledDictionary.h"
#include "Entry.h"

namespace teochew {

// A copy of `bytes` on a 64-byte boundary, as a mapped file's would be.
inline std::shared_ptr<char> AlignedCopy(std::string_view bytes) {
  const std::size_t size = (bytes.size() + 63) / 64 * 64 + 64;
  std::shared_ptr<char> copy(static_cast<char*>(std::aligned_alloc(64, size)), std::free);
  std::memset(copy.get(), 0, size);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

// A compiled dictionary read from `bytes` where a copy of them lies (as it is read from its file).
inline std::shared_ptr<const CompiledDictionary> ReadCompiled(std::string_view bytes) {
  std::shared_ptr<char> copy = AlignedCopy(bytes);
  const std::string_view view(copy.get(), bytes.size());
  return std::make_shared<const CompiledDictionary>(view, std::move(copy));
}

// `entries` compiled (with the translations of their patterns), written out and read back.
inline std::shared_ptr<const CompiledDictionary> CompiledAndReadBack(const std::vector<Entry>& entries) {
  return ReadCompiled(CompiledDictionary(entries, true).Bytes());
}

}  // namespace teochew
