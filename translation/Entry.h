#pragma once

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

}  // namespace teochew
