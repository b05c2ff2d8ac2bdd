#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform.h"
#include "engine/SizeLimit.h"

namespace teochew::engine {

// The size changes of a text by entry, added up over all the parts it was translated in: with
// the size of the text before the first entry, they give its size after every entry, which is
// what the limit holds for. One per thread; the threads' ledgers are added up.
class SizeLedger final : public SizeChangeLog {
 public:
  explicit SizeLedger(std::size_t entryCount) : entryCount_(entryCount) {}

  void Add(std::size_t entry, std::int64_t delta) {
    if (byEntry_.empty()) byEntry_.assign(entryCount_, 0);
    byEntry_[entry] += delta;
  }
  void Changed(std::size_t entry, std::int64_t delta) override { Add(entry, delta); }

  // Whether a text of `start` bytes, changed by all the `ledgers` together, is larger than
  // `limit` after some entry.
  static bool PassesLimit(WideInt start, const std::vector<const SizeLedger*>& ledgers, WideInt limit) {
    if (start > limit) return true;
    if (ledgers.empty()) return false;
    WideInt size = start;
    for (std::size_t entry = 0; entry < ledgers.front()->entryCount_; ++entry) {
      for (const SizeLedger* ledger : ledgers)
        if (!ledger->byEntry_.empty()) size += ledger->byEntry_[entry];
      if (size > limit) return true;
    }
    return false;
  }

 private:
  std::size_t entryCount_;
  std::vector<WideInt> byEntry_;  // empty until the first change
};

}  // namespace teochew::engine
