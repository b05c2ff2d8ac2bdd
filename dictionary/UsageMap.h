#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace teochew {

// The number in four bytes, least significant first, as Access files hold numbers.
inline std::uint32_t LittleEndianU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The pages that an Access table's usage map lists, in order: the data pages that the reading
// process walks. None of this needs libmdb. A map is of one of two kinds, told by its first
// byte:
//   0  the number of the page of bit 0 (four bytes), then one bit per page;
//   1  the numbers of map pages (four bytes each), a zero for none; the bits of each map page,
//      after its first four bytes, stand for the next (page size - 4) * 8 pages of the file,
//      the first map page's from page 0 on.
// Bits are read from the lowest of each byte. Each map page is read once.
class UsageMapWalk {
 public:
  enum class Kind { Bitmap, MapPages, Unknown };

  // Reads page `page` whole into `into` (page size bytes); false when the file holds no whole
  // page there.
  using ReadPage = std::function<bool(std::uint64_t page, unsigned char* into)>;

  // `map`: the usage map's bytes, which must outlive the walk.
  UsageMapWalk(std::span<const unsigned char> map, std::size_t pageSize);

  // Unknown for a map too short to hold one number, or of another kind.
  Kind kind() const { return kind_; }

  // The next page the map lists; nullopt at the end, for a map of unknown kind, and when a map
  // page cannot be read whole.
  std::optional<std::uint64_t> Next(const ReadPage& read);

 private:
  std::optional<std::uint64_t> NextInBitmap();
  std::optional<std::uint64_t> NextInMapPages(const ReadPage& read);

  std::span<const unsigned char> map_;
  std::size_t pageSize_;
  Kind kind_ = Kind::Unknown;
  std::size_t mapIndex_ = 0;  // kind 1: the map page being read
  std::size_t bit_ = 0;       // the next bit to look at
  std::vector<unsigned char> mapPage_;
  std::optional<std::uint32_t> loadedMapPage_;
};

}  // namespace teochew
