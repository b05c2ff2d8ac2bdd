#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Entry.h"

namespace teochew {

// What can make a dictionary of sequentially applied entries do other than its rows say.
// Rows are counted from 1, in the order a translation applies the entries.
enum class FindingKind {
  // An earlier entry's PName occurs inside this PName: that entry rewrites every occurrence
  // first, and this one cannot match it as written. Entries that change nothing shadow
  // nothing, but can be shadowed: an entry that maps a wording to itself keeps nothing as it
  // is when an earlier entry rewrites it.
  Shadowed,
  // The same PName as an earlier row that changes something: that row has already replaced
  // every occurrence.
  Duplicate,
  // PName equals CName, or PName is empty: the entry changes nothing.
  NoOp,
  // This PName occurs in an earlier entry's CName: this entry changes what that one wrote.
  Rewrites,
  // Entries whose replacements hold one another's PNames in a loop that grows the text: some
  // row of the loop writes more than the PName it passes on (a loop that only renames, such
  // as 甲 → 乙 and 乙 → 甲, does not grow; two rows 床 → 眠床 do).
  Cycle,
  // This PName, translated alone by the whole dictionary, does not give this CName.
  Result,
};

// The word used for the kind in the output of `teochew-dict check`: "shadowed", "no-op", ...
std::string_view FindingKindName(FindingKind kind);

struct Finding {
  std::size_t row;  // from 1
  FindingKind kind;
  std::string explanation;  // names the other row involved, one line

  friend bool operator==(const Finding&, const Finding&) = default;
};

// Every finding about `entries`, ordered by row and, within a row, by kind in the order above.
// Works through an index of all PNames (no pair of entries is compared one with another), and
// the results through the engine that translations use, so they are what a user gets.
std::vector<Finding> CheckDictionary(const std::vector<Entry>& entries);

// Whether the findings include one that makes rows do other than they say without any good
// reason: shadowed, duplicate or cycle.
bool HasFault(const std::vector<Finding>& findings);

// One line of `teochew-dict check`: "DICT:ROW: KIND: explanation" (no line end).
std::string FormatFinding(std::string_view dictionary, const Finding& finding);

}  // namespace teochew
