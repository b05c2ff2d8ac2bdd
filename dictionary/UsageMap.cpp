/*
 * Yields, one call at a time, the page numbers an Access usage map lists. The constructor takes
 * the kind from the first byte, and Next dispatches on it. bit_ persists between calls, so each
 * call resumes just past the page it last returned. In map-page mode, mapIndex_ and the cached map
 * page carry across calls too.
 */
#include "UsageMap.h"

namespace teochew {

namespace {

constexpr std::size_t kNumberBytes = 4;

bool BitSet(const unsigned char* bits, std::size_t bit) { return (bits[bit / 8] >> (bit % 8) & 1) != 0; }

}  // namespace

UsageMapWalk::UsageMapWalk(std::span<const unsigned char> map, std::size_t pageSize)
    : map_(map), pageSize_(pageSize) {
  // A page size of four or less would make (pageSize_ - 4) in NextInMapPages wrap around, so such
  // a map stays Unknown.
  if (map_.size() < 1 + kNumberBytes || pageSize_ <= kNumberBytes) return;
  if (map_[0] == 0) kind_ = Kind::Bitmap;
  if (map_[0] == 1) kind_ = Kind::MapPages;
}

std::optional<std::uint64_t> UsageMapWalk::Next(const ReadPage& read) {
  switch (kind_) {
    case Kind::Bitmap: return NextInBitmap();
    case Kind::MapPages: return NextInMapPages(read);
    case Kind::Unknown: break;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> UsageMapWalk::NextInBitmap() {
  const std::uint64_t first = LittleEndianU32(map_.data() + 1);
  const unsigned char* bits = map_.data() + 1 + kNumberBytes;
  // With first = 100 and bits 0 and 3 set, calls return 100, then 103, then nullopt.
  for (const std::size_t count = (map_.size() - 1 - kNumberBytes) * 8; bit_ < count; ++bit_)
    if (BitSet(bits, bit_)) return first + bit_++;
  return std::nullopt;
}

std::optional<std::uint64_t> UsageMapWalk::NextInMapPages(const ReadPage& read) {
  // With 4096-byte pages, each map page covers 4092 * 8 = 32736 pages, so bit 5 of map index 1 is
  // page 32741.
  const std::size_t perMapPage = (pageSize_ - kNumberBytes) * 8;
  for (const std::size_t maps = (map_.size() - 1) / kNumberBytes; mapIndex_ < maps; ++mapIndex_, bit_ = 0) {
    const std::uint32_t mapPage = LittleEndianU32(map_.data() + 1 + kNumberBytes * mapIndex_);
    if (mapPage == 0) continue;
    if (loadedMapPage_ != mapPage) {
      mapPage_.resize(pageSize_);
      // The cache is cleared before reading, so a failed read leaves no page marked loaded.
      loadedMapPage_.reset();
      if (!read(mapPage, mapPage_.data())) return std::nullopt;
      loadedMapPage_ = mapPage;
    }
    const unsigned char* bits = mapPage_.data() + kNumberBytes;
    for (; bit_ < perMapPage; ++bit_)
      if (BitSet(bits, bit_)) return static_cast<std::uint64_t>(mapIndex_) * perMapPage + bit_++;
  }
  return std::nullopt;
}

}  // namespace teochew
