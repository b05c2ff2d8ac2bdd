/*
 * Stores a dictionary's pattern index, entry table and frozen runs as one checksummed byte image,
 * and reads them back from one. Bytes writes a 64-byte header, then the directory of each part in
 * the order index, table, runs (its numbers, then an offset, element size and count for each
 * array), then each array at a 64-byte boundary, and Seal puts the size and checksum into the
 * header. Load checks the header and reads the three directories in that same order. The arrays
 * handed to FromImage point into the file's bytes, and `keep_` is held beside the loaded parts.
 */
#include "CompiledDictionary.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace teochew {

namespace {

constexpr std::uint32_t kVersion = 2;
// Stored in native order: a file made on a machine of the other byte order reads back as
// 0x04030201 here and is refused.
constexpr std::uint32_t kByteOrder = 0x01020304;
// The magic fills bytes 0 to 15, and the three pairs of count words start at 40, so they end
// exactly at 40 + 3 * 8 = 64.
constexpr std::size_t kHeaderBytes = 64;
// Every array's offset is a multiple of this, and Load requires the file's own start to be
// 64-aligned, so each array is also 64-aligned in memory.
constexpr std::size_t kAlign = 64;

// The header, after the magic.
constexpr std::size_t kVersionAt = 16, kByteOrderAt = 20, kSizeAt = 24, kChecksumAt = 32, kCountsAt = 40;

// memcpy reads from any alignment in native order without breaking the aliasing rules.
std::uint64_t Load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
std::uint32_t Load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The string must already reach past `at + 8`: these overwrite bytes and never grow the string.
void Store64(std::string& s, std::size_t at, std::uint64_t v) { std::memcpy(s.data() + at, &v, sizeof v); }
void Store32(std::string& s, std::size_t at, std::uint32_t v) { std::memcpy(s.data() + at, &v, sizeof v); }

// A checksum of `bytes` (a multiple of 8 long), four words at a time in four lanes.
std::uint64_t Checksum(std::string_view bytes) {
  // Four lanes give four independent chains, and the words left over go into lane 0. For example,
  // 10 words make two rounds over lanes 0 to 3, then words 8 and 9 go into lane 0. Trailing bytes
  // short of a word are not read.
  constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t lane[4] = {kP1, kP2, ~kP1, ~kP2};
  const char* p = bytes.data();
  const std::size_t words = bytes.size() / 8;
  std::size_t i = 0;
  for (; i + 4 <= words; i += 4)
    for (int k = 0; k < 4; ++k) lane[k] = std::rotl(lane[k] + Load64(p + 8 * (i + k)) * kP2, 31) * kP1;
  for (; i < words; ++i) lane[0] = std::rotl(lane[0] + Load64(p + 8 * i) * kP2, 31) * kP1;
  // The length is mixed in, so bodies that differ only in their number of zero words still get
  // different sums.
  std::uint64_t h = bytes.size();
  for (const std::uint64_t l : lane) h = std::rotl(h ^ (l * kP2), 27) * kP1 + kP2;
  return h ^ (h >> 29);
}

[[noreturn]] void NotCompiled(const std::string& what) { throw std::invalid_argument(what); }

// The numbers and the places of the arrays of one image, as the file lists them: each number,
// then each array's offset, element size and count.
void AppendDirectory(std::string& out, const IndexImage& image, std::vector<std::size_t>& offsetAt) {
  for (const std::uint64_t n : image.numbers) out.append(reinterpret_cast<const char*>(&n), 8);
  for (const ImageArray& a : image.arrays) {
    // The offset is written as 0 for now. Bytes fills it in through the position recorded here
    // once the array's aligned place is known.
    offsetAt.push_back(out.size());
    const std::uint64_t fields[3] = {0, a.elementSize, a.count};
    out.append(reinterpret_cast<const char*>(fields), sizeof fields);
  }
}

// Reads one image's directory at `at`, with `numbers` numbers and `arrays` arrays, pointing into
// `file`; moves `at` past it.
IndexImage ReadDirectory(std::string_view file, std::size_t& at, std::size_t numbers, std::size_t arrays) {
  // The size test divides instead of multiplying, so a huge count cannot overflow. It demands 8
  // bytes per number and 24 per array.
  if (numbers > 64 || arrays > 64 || (file.size() - at) / 8 < numbers + 3 * arrays)
    NotCompiled("the list of its parts is cut short");
  IndexImage image;
  for (std::size_t i = 0; i < numbers; ++i, at += 8) image.numbers.push_back(Load64(file.data() + at));
  for (std::size_t i = 0; i < arrays; ++i, at += 24) {
    const std::uint64_t offset = Load64(file.data() + at);
    const std::uint64_t elementSize = Load64(file.data() + at + 8);
    const std::uint64_t count = Load64(file.data() + at + 16);
    // The count is also checked by division. For example, in a 4096-byte file an array at offset
    // 4032 with 8-byte elements may hold at most 8 elements.
    if (elementSize == 0 || elementSize > kAlign || offset % kAlign != 0 || offset < kHeaderBytes ||
        offset > file.size() || count > (file.size() - offset) / elementSize)
      NotCompiled("a part lies outside the file");
    image.arrays.push_back(ImageArray{file.data() + offset, static_cast<std::size_t>(elementSize),
                                      static_cast<std::size_t>(count)});
  }
  return image;
}

}  // namespace

struct CompiledDictionary::Loaded {
  PatternIndex index;
  engine::EntryTable table;
  engine::FrozenRuns runs;
};

CompiledDictionary::CompiledDictionary(const std::vector<Entry>& entries, bool translateRuns)
    : index_(entries, PatternIndex::Unit::Utf8Character), table_(index_, entries) {
  // Without `translateRuns`, `runs_` stays default-made, and Bytes still writes its image.
  if (translateRuns) runs_ = engine::FrozenRuns::Build(index_, table_);
}

CompiledDictionary::CompiledDictionary(std::string_view bytes, std::shared_ptr<const void> keep)
    : CompiledDictionary(Load(bytes), std::move(keep)) {}

CompiledDictionary::CompiledDictionary(Loaded loaded, std::shared_ptr<const void> keep)
    : keep_(std::move(keep)),
      index_(std::move(loaded.index)),
      table_(std::move(loaded.table)),
      runs_(std::move(loaded.runs)) {}

// The header and the places of the parts are checked first, then the parts themselves while
// the checksum is worked out beside them (on a thread of its own for a large file: the checks of
// the parts read nothing outside them, whatever the bytes say). A checksum that does not match
// is the fault reported, before whatever the parts' checks found.
CompiledDictionary::Loaded CompiledDictionary::Load(std::string_view file) {
  if (reinterpret_cast<std::uintptr_t>(file.data()) % kAlign != 0)
    throw std::logic_error("a compiled dictionary is read from a 64-byte boundary");
  if (!Begins(file)) NotCompiled("it is not a compiled dictionary");
  if (file.size() < kHeaderBytes) NotCompiled("it is cut short");
  if (Load32(file.data() + kVersionAt) != kVersion)
    NotCompiled("it was compiled by another version of this program (format " +
                std::to_string(Load32(file.data() + kVersionAt)) + "; this one reads " + std::to_string(kVersion) +
                "): compile it again");
  if (Load32(file.data() + kByteOrderAt) != kByteOrder) NotCompiled("it was compiled on a machine of another byte order");
  if (Load64(file.data() + kSizeAt) != file.size() || file.size() % 8 != 0) NotCompiled("it is cut short or has bytes added");
  const std::string_view body = file.substr(kHeaderBytes);
  const std::uint64_t expected = Load64(file.data() + kChecksumAt);
  std::uint64_t sum = 0;
  std::thread helper;
  // Bodies of 16 MiB and more are checksummed on a second thread. If the thread cannot be started,
  // the helper stays unjoinable and the sum is worked out below, on this thread.
  if (body.size() >= (std::size_t{16} << 20)) {
    try {
      helper = std::thread([&sum, body] { sum = Checksum(body); });
    } catch (const std::system_error&) {
    }
  }
  std::optional<PatternIndex> index;
  std::optional<engine::EntryTable> table;
  std::optional<engine::FrozenRuns> runs;
  std::exception_ptr fault;
  try {
    const char* counts = file.data() + kCountsAt;
    std::size_t at = kHeaderBytes;
    const IndexImage indexImage = ReadDirectory(file, at, Load32(counts), Load32(counts + 4));
    const IndexImage tableImage = ReadDirectory(file, at, Load32(counts + 8), Load32(counts + 12));
    const IndexImage runsImage = ReadDirectory(file, at, Load32(counts + 16), Load32(counts + 20));
    // Each step needs the one before it: the index takes the table image's entries, the table
    // takes the index, and the runs take the table's size.
    index.emplace(PatternIndex::FromImage(indexImage, engine::EntryTable::EntriesOf(tableImage)));
    table.emplace(engine::EntryTable::FromImage(tableImage, *index));
    runs.emplace(engine::FrozenRuns::FromImage(runsImage, table->Size()));
  } catch (...) {  // the helper is joined first, whatever went wrong
    // The exception is kept so that the helper is joined before Load leaves. Destroying a joinable
    // std::thread would call std::terminate.
    fault = std::current_exception();
  }
  if (helper.joinable())
    helper.join();
  else
    sum = Checksum(body);
  // A damaged file is reported as damaged even when a structural check has also failed.
  if (sum != expected) NotCompiled("it is damaged (its checksum does not match)");
  if (fault) std::rethrow_exception(fault);
  if (index->unit() != PatternIndex::Unit::Utf8Character) NotCompiled("its index is not one of characters");
  return Loaded{std::move(*index), std::move(*table), std::move(*runs)};
}

std::string CompiledDictionary::Bytes() const {
  const IndexImage images[3] = {index_.Image(), table_.Image(), runs_.Image()};
  std::string out(kHeaderBytes, '\0');
  out.replace(0, kMagic.size(), kMagic);
  Store32(out, kVersionAt, kVersion);
  Store32(out, kByteOrderAt, kByteOrder);
  // The counts of part k go at 40 + 8k (numbers) and 44 + 8k (arrays).
  for (int k = 0; k < 3; ++k) {
    Store32(out, kCountsAt + 8 * k, static_cast<std::uint32_t>(images[k].numbers.size()));
    Store32(out, kCountsAt + 8 * k + 4, static_cast<std::uint32_t>(images[k].arrays.size()));
  }
  std::vector<std::size_t> offsetAt;
  for (const IndexImage& image : images) AppendDirectory(out, image, offsetAt);
  std::size_t k = 0;
  for (const IndexImage& image : images) {
    for (const ImageArray& a : image.arrays) {
      // Pads to the next multiple of 64. For example, a size of 200 becomes 256.
      out.resize((out.size() + kAlign - 1) / kAlign * kAlign, '\0');
      // `offsetAt` was filled in this same image-then-array order, so entry `k` belongs to this
      // array.
      Store64(out, offsetAt[k++], out.size());
      // An empty array still gets an aligned offset, with no bytes behind it.
      if (a.count != 0) out.append(static_cast<const char*>(a.data), a.Bytes());
    }
  }
  // The total is made a multiple of 8 so that the checksum reads the body as whole words, and so
  // that Load's size test passes.
  out.resize((out.size() + 7) / 8 * 8, '\0');
  Seal(out);
  return out;
}

void CompiledDictionary::Seal(std::string& bytes) {
  // A string shorter than a header is left unchanged.
  if (bytes.size() < kHeaderBytes) return;
  Store64(bytes, kSizeAt, bytes.size());
  Store64(bytes, kChecksumAt, Checksum(std::string_view(bytes).substr(kHeaderBytes)));
}

std::vector<Entry> CompiledDictionary::Entries() const {
  // The entries come out in table order, with each pattern and replacement rebuilt as text through
  // the index.
  std::vector<Entry> entries(table_.Size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const engine::EntrySymbols e = table_.Symbols(i);
    index_.AppendText(e.pattern, e.patternSize, entries[i].pname);
    index_.AppendText(e.replacement, e.replacementSize, entries[i].cname);
  }
  return entries;
}

}  // namespace teochew
