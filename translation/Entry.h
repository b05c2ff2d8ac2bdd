#pragma once

#include <algorithm>
#include <vector>

#include "Text.h"

namespace teochew {

// One row of a dictionary: the Mandarin wording (the pattern) and the Teochew wording that
// replaces it. A null value reads as empty text; the flags keep the difference for tools
// that copy dictionaries, and matter to nothing else.
struct Entry {
  Text pname;
  Text cname;
  bool pnameNull = false;
  bool cnameNull = false;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// Whether every pattern and replacement is well-formed UTF-8, as every reader gives them.
inline bool EntriesAreUtf8(const std::vector<Entry>& entries) {
  return std::none_of(entries.begin(), entries.end(),
                      [](const Entry& e) { return FindInvalidUtf8(e.pname) || FindInvalidUtf8(e.cname); });
}

}  // namespace teochew
