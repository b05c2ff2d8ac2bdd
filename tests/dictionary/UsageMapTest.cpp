/*
 * Tests UsageMapWalk, which lists page numbers from a usage map whose first byte gives its kind.
 * Kind 0 is a bitmap: a 4-byte little-endian first page, then bits where bit n means first page
 * plus n. Kind 1 lists 4-byte map page numbers. Each map page is fetched through the ReadPage
 * callback, and its bits after a 4-byte header cover that entry's share of the file, with 0
 * meaning no page. Next returns pages in order and nullopt at the end. A page that cannot be read
 * ends the walk, and any other kind gives Unknown and no pages.
 */
#include "UsageMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace teochew {
namespace {

// Encodes n as 4 bytes, least significant first: 10 gives {10, 0, 0, 0}.
std::vector<unsigned char> Number(std::uint32_t n) {
  return {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n >> 16),
          static_cast<unsigned char>(n >> 24)};
}

std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A file of `pageSize`-byte pages, of which only `pages` exist; counts the reads of each.
struct FakeFile {
  // The page size decides how many pages each map page covers.
  std::size_t pageSize;
  // Holds only the pages that exist. Any page not listed here fails to read.
  std::map<std::uint64_t, std::vector<unsigned char>> pages;
  // Counts every request, including failed ones, so a test can prove a page was read only once.
  std::map<std::uint64_t, int> reads;

  // The callback captures this, so the FakeFile must outlive every walk that uses it. It copies a
  // page only when that page exists.
  UsageMapWalk::ReadPage Reader() {
    return [this](std::uint64_t page, unsigned char* into) {
      ++reads[page];
      const auto it = pages.find(page);
      if (it == pages.end()) return false;
      std::copy(it->second.begin(), it->second.end(), into);
      return true;
    };
  }
};

// Calls Next until it returns nullopt and collects every page in the order given.
std::vector<std::uint64_t> Walk(UsageMapWalk& walk, const UsageMapWalk::ReadPage& read) {
  std::vector<std::uint64_t> listed;
  while (const std::optional<std::uint64_t> page = walk.Next(read)) listed.push_back(*page);
  return listed;
}

// The bitmap is read straight from the map, so no page of the file may be requested.
TEST(UsageMapTest, BitmapListsThePagesOfItsSetBitsFromItsFirstPage) {
  // Page 10 is bit 0; bits 0, 3 (first byte) and 9 (second byte) are set.
  const auto map = Join({{0}, Number(10), {0b00001001, 0b00000010, 0}});
  FakeFile file{16, {}, {}};
  UsageMapWalk walk(map, file.pageSize);
  EXPECT_EQ(walk.kind(), UsageMapWalk::Kind::Bitmap);
  EXPECT_EQ(Walk(walk, file.Reader()), (std::vector<std::uint64_t>{10, 13, 19}));
  EXPECT_TRUE(file.reads.empty());
}

// The first 4 bytes of each map page are skipped, which is why the first bit sits in byte 4. Byte
// 15, bit 7 is bit 11*8+7 = 95, and 96+95 gives page 191.
TEST(UsageMapTest, MapPagesEachCoverTheirShareOfTheFileAndAreReadOnce) {
  // 16-byte pages: each map page holds 12 bytes of bits, 96 pages. Entry 0 is empty, entry 1 is
  // map page 7 (pages 96..191), entry 2 map page 8 (pages 192..287).
  FakeFile file{16, {}, {}};
  std::vector<unsigned char> seven(16, 0), eight(16, 0);
  seven[4] = 0b00000110;      // bits 1 and 2: pages 97, 98
  seven[15] = 0b10000000;     // bit 95: page 191
  eight[4] = 0b00000001;      // bit 0: page 192
  file.pages = {{7, seven}, {8, eight}};
  const auto map = Join({{1}, Number(0), Number(7), Number(8)});
  UsageMapWalk walk(map, file.pageSize);
  EXPECT_EQ(walk.kind(), UsageMapWalk::Kind::MapPages);
  EXPECT_EQ(Walk(walk, file.Reader()), (std::vector<std::uint64_t>{97, 98, 191, 192}));
  EXPECT_EQ(file.reads, (std::map<std::uint64_t, int>{{7, 1}, {8, 1}}));
}

// Page 9 is not in the file, so the very first Next must already give nullopt.
TEST(UsageMapTest, AMapPageThatCannotBeReadEndsTheWalk) {
  FakeFile file{16, {}, {}};
  const auto map = Join({{1}, Number(9)});
  UsageMapWalk walk(map, file.pageSize);
  EXPECT_EQ(walk.Next(file.Reader()), std::nullopt);
}

// The cases are kind 2, a kind-0 map too short to hold its 4-byte first page, and an empty map.
TEST(UsageMapTest, AMapOfAnotherKindOrTooShortListsNothing) {
  FakeFile file{16, {}, {}};
  for (const std::vector<unsigned char>& map :
       {Join({{2}, Number(1), {0xFF}}), std::vector<unsigned char>{0, 1, 0}, std::vector<unsigned char>{}}) {
    UsageMapWalk walk(map, file.pageSize);
    EXPECT_EQ(walk.kind(), UsageMapWalk::Kind::Unknown);
    EXPECT_EQ(walk.Next(file.Reader()), std::nullopt);
  }
}

}  // namespace
}  // namespace teochew
