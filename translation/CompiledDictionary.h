#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Entry.h"
#include "PatternIndex.h"
#include "engine/EntryTable.h"
#include "engine/RunStore.h"

namespace teochew {

// A dictionary with its index built: the index over the patterns and the table of every entry's
// wordings as symbols, what a translation builds from the entries before it starts, and (when
// asked for) the translations of its own patterns as runs on their own, which a translation
// would otherwise work out one by one as it meets them. Kept in a file (Bytes()), it is read
// again where it lies, with no building and no copying, so that a translation with a large
// dictionary starts at once.
//
// The file: a header of 64 bytes (kMagic, the format's version, a mark of the byte order, the
// file's size, a checksum of all that follows the header), the numbers and the places of the
// arrays of the index, the table and the runs, then the arrays, each on a 64-byte boundary. It is read on
// machines with the byte order it was written on.
// On cache lines of its own: every thread reads the index's and the table's places all the time.
class alignas(64) CompiledDictionary {
 public:
  static constexpr std::string_view kMagic{"\x89teochew-dic\r\n\x1a\n", 16};

  // Builds the index of `entries`, which are well-formed UTF-8, and with `translateRuns` the
  // translations of their patterns.
  explicit CompiledDictionary(const std::vector<Entry>& entries, bool translateRuns = false);
  // Reads a compiled dictionary from `bytes`, which start on a 64-byte boundary and stay where
  // they are, unchanged, for as long as this object is used (`keep` holds them). Everything a translation reads is checked first:
  // std::invalid_argument says what is wrong with a file that is not one, or is damaged.
  CompiledDictionary(std::string_view bytes, std::shared_ptr<const void> keep);

  CompiledDictionary(const CompiledDictionary&) = delete;
  CompiledDictionary& operator=(const CompiledDictionary&) = delete;

  // Whether a file that begins with `head` is meant to be a compiled dictionary.
  static bool Begins(std::string_view head) { return head.starts_with(kMagic); }

  // The file's bytes.
  std::string Bytes() const;
  // Sets the size and the checksum in the header of `bytes`, as Bytes() does.
  static void Seal(std::string& bytes);
  // The entries, as they were given (without the marks of null values).
  std::vector<Entry> Entries() const;
  std::size_t EntryCount() const { return table_.Size(); }

  const PatternIndex& Index() const { return index_; }
  const engine::EntryTable& Table() const { return table_; }
  // The patterns' translations, when there are any and a translation under `limits` may use them.
  const engine::FrozenRuns* RunsFor(const ApplyLimits& limits) const {
    return runs_.UsableWith(limits) ? &runs_ : nullptr;
  }

 private:
  struct Loaded;
  static Loaded Load(std::string_view file);
  CompiledDictionary(Loaded loaded, std::shared_ptr<const void> keep);

  std::shared_ptr<const void> keep_;
  PatternIndex index_;
  engine::EntryTable table_;
  engine::FrozenRuns runs_;
};

}  // namespace teochew
