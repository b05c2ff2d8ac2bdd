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

// Why a row is reported. Each reason has its own sentence, naming the values and the other
// row it involves.
enum class FindingReason {
  NullPName,        // no-op: the PName is null
  EmptyPName,       // no-op: the PName is empty
  SameAsCName,      // no-op: the PName is the CName
  SamePName,        // duplicate: the other row has the same PName and comes first
  Inside,           // shadowed: the other row's PName occurs inside this PName
  InWhatIsWritten,  // rewrites: this PName occurs in the other row's CName
  Loop,             // cycle: this CName holds the other row's PName, which leads back here
  Gives,            // result: this PName alone gives `gives`
  GivesTooMuch,     // result: this PName alone gives more than `limit` bytes
  NotTried,         // result: this PName was not translated (too many PNames grow without end)
};

// A dictionary value as it can stand in one line: tab, line feed, carriage return and backslash
// escaped as in a TSV dictionary, other control characters as \xHH, empty text as "", and a
// very long value cut after its first characters.
struct ShownValue {
  std::string text;
  std::size_t characters = 0;  // when `text` is cut: the whole value's length in characters; else 0

  friend bool operator==(const ShownValue&, const ShownValue&) = default;
};

struct Finding {
  std::size_t row = 0;  // from 1
  FindingKind kind = FindingKind::Result;
  FindingReason reason = FindingReason::Gives;
  ShownValue pname, cname;  // this row's
  std::size_t otherRow = 0;  // the other row involved, from 1; 0 when there is none
  ShownValue otherPName, otherCName;
  ShownValue gives;        // Gives: what this PName translated alone gives
  std::size_t limit = 0;   // GivesTooMuch: the bytes it was allowed

  friend bool operator==(const Finding&, const Finding&) = default;
};

// Looks up the sentence patterns and words of the findings (English, "{0}" standing for a value)
// in the caller's language; a null lookup keeps them English. The core itself holds no
// catalogue: a program that speaks other languages passes its own lookup.
using MessageLookup = const char* (*)(const char* english);

// The word for the kind in the output of `teochew-dict check`: "shadowed", "no-op", ...
std::string_view FindingKindName(FindingKind kind, MessageLookup lookup = nullptr);

// The finding's sentence, one line: "row 1 (不 → 毋) rewrites 不 inside 不好 first, ...".
std::string ExplainFinding(const Finding& finding, MessageLookup lookup = nullptr);

// Every finding about `entries`, ordered by row and, within a row, by kind in the order above.
// Works through an index of all PNames (no pair of entries is compared one with another), and
// the results through the engine that translations use, so they are what a user gets.
std::vector<Finding> CheckDictionary(const std::vector<Entry>& entries);

// Whether the findings include one that makes rows do other than they say without any good
// reason: shadowed, duplicate or cycle.
bool HasFault(const std::vector<Finding>& findings);

// One line of `teochew-dict check`: "DICT:ROW: KIND: explanation" (no line end).
std::string FormatFinding(std::string_view dictionary, const Finding& finding, MessageLookup lookup = nullptr);

}  // namespace teochew
