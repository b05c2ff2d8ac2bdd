#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "Entry.h"
#include "Text.h"

namespace teochew {

// A dictionary can make a text grow without bound (thirty entries a -> aa make it 2^30 times
// longer); a run stops with this error before its working text passes the limit.
inline constexpr std::size_t kDefaultMaxOutputBytes = std::size_t{1} << 30;

class OutputTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ApplyLimits {
  std::size_t maxOutputBytes = kDefaultMaxOutputBytes;
  // ApplyEntries works on a copy of each stretch of text between separators that takes four
  // bytes a character. A stretch that would grow beyond this many characters is finished the
  // one-by-one way on its bytes instead, so that no copy ever takes much more memory than the
  // text. The result is the same either way; tests lower it to reach that path.
  std::size_t largePieceCharacters = std::size_t{1} << 22;
  // ApplyEntries splits a source at least this long into stretches translated on several
  // threads; a shorter one is translated on the calling thread alone. The result is the same
  // either way; tests lower it to reach that path.
  std::size_t parallelSourceBytes = std::size_t{1} << 18;
  // ApplyEntries cuts pieces into runs of characters and translates each distinct run once. A
  // piece whose runs would grow longer than this many characters is translated whole instead,
  // and once the runs translated so far take more than runStoreBytes, all but those found again
  // most often (in up to half of it) are forgotten. The result is the same either way; tests
  // lower them to reach those paths.
  std::size_t longestRun = 32;
  std::size_t runStoreBytes = std::size_t{1} << 26;
};

// The reference: every entry in turn, ReplaceAll(text, pname, cname) on the result of all the
// entries before it. Exact by definition, and slow: one full pass over the text per entry.
Text ApplyOneByOne(std::string_view source, const std::vector<Entry>& entries,
                   const ApplyLimits& limits = {});

// Gives exactly what ApplyOneByOne gives, for every source and every list of entries that are
// well-formed UTF-8 (as all text in the core is: see Text.h), at a small fraction of the work (an index over all patterns is built in every call); it throws
// OutputTooLarge exactly when ApplyOneByOne does, that is when the text after some entry would
// be longer than the limit, and it holds no more than a few times the limit before it does.
Text ApplyEntries(std::string_view source, const std::vector<Entry>& entries,
                  const ApplyLimits& limits = {});

}  // namespace teochew
