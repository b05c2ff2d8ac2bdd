// The findings of a dictionary check, line for line, and the order that removes every shadowed
// entry, on small dictionaries that show each kind and on random ones checked against the
// definitions worked out pair by pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DictionaryCheck.h"
#include "DictionaryOrder.h"
#include "Engine.h"

namespace teochew {
namespace {

std::vector<Entry> Rows(std::vector<std::pair<std::string, std::string>> rows) {
  std::vector<Entry> entries;
  for (auto& [p, c] : rows) entries.push_back(Entry{p, c});
  return entries;
}

std::vector<std::string> Lines(const std::vector<Entry>& entries) {
  std::vector<std::string> lines;
  for (const Finding& f : CheckDictionary(entries)) lines.push_back(FormatFinding("d.tsv", f));
  return lines;
}

struct CheckCase {
  const char* name;
  std::vector<Entry> entries;
  std::vector<std::string> lines;
  bool fault;
};

class CheckTable : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, PrintsExactlyTheseLines) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(Lines(c.entries), c.lines);
  EXPECT_EQ(HasFault(CheckDictionary(c.entries)), c.fault);
}

const std::string kShadow1 =
    "d.tsv:2: shadowed: row 1 (不 → 毋) rewrites 不 inside 不好 first, so this entry cannot match it as written";

INSTANTIATE_TEST_SUITE_P(
    Kinds, CheckTable,
    testing::Values(
        CheckCase{"Sound", Rows({{"不好", "孬"}, {"我们", "阮"}, {"不", "毋"}, {"硬", "𠕆"}, {"他", "伊"}}), {}, false},
        CheckCase{"Empty", {}, {}, false},
        CheckCase{"Shadowed",
                  Rows({{"不", "毋"}, {"不好", "孬"}}),
                  {kShadow1, "d.tsv:2: result: 不好: gives 毋好, not 孬"},
                  true},
        // The first of the earlier entries inside is named; an entry that changes nothing
        // shadows nothing.
        CheckCase{"ShadowedNamesTheFirst",
                  Rows({{"好", "好"}, {"什么", "乜个"}, {"时候", "时"}, {"什么时候", "底当时"}}),
                  {"d.tsv:1: no-op: PName and CName are both 好, so the entry changes nothing",
                   "d.tsv:4: shadowed: row 2 (什么 → 乜个) rewrites 什么 inside 什么时候 first, so this entry "
                   "cannot match it as written",
                   "d.tsv:4: result: 什么时候: gives 乜个时, not 底当时"},
                  true},
        CheckCase{"Duplicate",
                  Rows({{"冷", "凊"}, {"冷", "凝"}}),
                  {"d.tsv:2: duplicate: same PName 冷 as row 1 (冷 → 凊), which has already replaced every "
                   "occurrence",
                   "d.tsv:2: result: 冷: gives 凊, not 凝"},
                  true},
        // A no-op protects nothing from a later, shorter entry.
        CheckCase{"NoOp",
                  [] {
                    std::vector<Entry> e = Rows({{"我们", "我们"}, {"", "空"}, {"", "无"}, {"我", "阮"}, {"a\tb", "a\tb"}});
                    e[2].pnameNull = true;
                    return e;
                  }(),
                  {"d.tsv:1: no-op: PName and CName are both 我们, so the entry changes nothing",
                   "d.tsv:1: result: 我们: gives 阮们, not 我们",
                   "d.tsv:2: no-op: PName is empty, so the entry never matches",
                   "d.tsv:3: no-op: PName is null, so the entry never matches",
                   "d.tsv:5: no-op: PName and CName are both a\\tb, so the entry changes nothing"},
                  false},
        // An entry that maps a wording to itself keeps nothing from an earlier entry inside it,
        // and after an earlier row with its PName it never applies.
        CheckCase{"ShadowedOrDuplicateNoOp",
                  Rows({{"不", "毋"}, {"不过", "不过"}, {"冷", "凊"}, {"冷", "冷"}}),
                  {"d.tsv:2: shadowed: row 1 (不 → 毋) rewrites 不 inside 不过 first, so this entry cannot match "
                   "it as written",
                   "d.tsv:2: no-op: PName and CName are both 不过, so the entry changes nothing",
                   "d.tsv:2: result: 不过: gives 毋过, not 不过",
                   "d.tsv:4: duplicate: same PName 冷 as row 3 (冷 → 凊), which has already replaced every "
                   "occurrence",
                   "d.tsv:4: no-op: PName and CName are both 冷, so the entry changes nothing",
                   "d.tsv:4: result: 冷: gives 凊, not 冷"},
                  true},
        CheckCase{"Rewrites",
                  Rows({{"甲", "乙"}, {"乙", "丙"}}),
                  {"d.tsv:1: result: 甲: gives 丙, not 乙",
                   "d.tsv:2: rewrites: its PName 乙 occurs in what row 1 (甲 → 乙) writes, so this entry changes it"},
                  false},
        // Two rows that swap two wordings feed one another, but the text does not grow; nor
        // does it when a wording is renamed and back (甲 → 乙丙 then 乙丙 → 甲).
        CheckCase{"RenamingLoopIsNoCycle",
                  Rows({{"甲", "乙丙"}, {"乙丙", "甲"}}),
                  {"d.tsv:1: result: 甲: gives 甲, not 乙丙",
                   "d.tsv:2: rewrites: its PName 乙丙 occurs in what row 1 (甲 → 乙丙) writes, so this entry changes it"},
                  false},
        CheckCase{"SwapIsNoCycle",
                  Rows({{"甲", "乙"}, {"乙", "甲"}}),
                  {"d.tsv:1: result: 甲: gives 甲, not 乙",
                   "d.tsv:2: rewrites: its PName 乙 occurs in what row 1 (甲 → 乙) writes, so this entry changes it"},
                  false},
        CheckCase{"Cycle",
                  Rows({{"甲", "乙丙"}, {"乙", "甲甲"}}),
                  {"d.tsv:1: cycle: its CName 乙丙 holds the PName of row 2 (乙 → 甲甲), whose replacement leads "
                   "back to this row: a loop that grows the text",
                   "d.tsv:1: result: 甲: gives 甲甲丙, not 乙丙",
                   "d.tsv:2: rewrites: its PName 乙 occurs in what row 1 (甲 → 乙丙) writes, so this entry changes it",
                   "d.tsv:2: cycle: its CName 甲甲 holds the PName of row 1 (甲 → 乙丙), whose replacement leads "
                   "back to this row: a loop that grows the text"},
                  true},
        // One row that holds its own PName is applied once; two of them grow the text.
        CheckCase{"OwnPNameOnceIsNoCycle", Rows({{"床", "眠床"}}), {}, false},
        CheckCase{"DuplicateCycle",
                  Rows({{"床", "眠床"}, {"床", "眠床"}}),
                  {"d.tsv:1: cycle: its CName 眠床 holds the PName of row 2 (床 → 眠床), whose replacement leads "
                   "back to this row: a loop that grows the text",
                   "d.tsv:1: result: 床: gives 眠眠床, not 眠床",
                   "d.tsv:2: duplicate: same PName 床 as row 1 (床 → 眠床), which has already replaced every "
                   "occurrence",
                   "d.tsv:2: cycle: its CName 眠床 holds the PName of row 1 (床 → 眠床), whose replacement leads "
                   "back to this row: a loop that grows the text",
                   "d.tsv:2: result: 床: gives 眠眠床, not 眠床"},
                  true},
        CheckCase{"ShadowedRewritesAndResultTogether",
                  Rows({{"不", "毋"}, {"毋", "唔"}, {"不好", "孬"}, {"𠕆", "硬"}}),
                  {"d.tsv:1: result: 不: gives 唔, not 毋",
                   "d.tsv:2: rewrites: its PName 毋 occurs in what row 1 (不 → 毋) writes, so this entry changes it",
                   "d.tsv:3: shadowed: row 1 (不 → 毋) rewrites 不 inside 不好 first, so this entry cannot match it "
                   "as written",
                   "d.tsv:3: result: 不好: gives 唔好, not 孬"},
                  true},
        // A value too long to show whole is cut, with its length.
        CheckCase{"LongValueIsCut",
                  Rows({{"长", std::string(300, 'x')}, {"长", "短"}}),
                  {"d.tsv:2: duplicate: same PName 长 as row 1 (长 → " + std::string(100, 'x') +
                       "… (300 characters)), which has already replaced every occurrence",
                   "d.tsv:2: result: 长: gives " + std::string(100, 'x') + "… (300 characters), not 短"},
                  true}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The caller's lookup gives every word and pattern of a line, down to the row named inside a
// sentence and the note on a cut value; what it does not know stays English.
const char* MadeUpLanguage(const char* english) {
  static const std::map<std::string, std::string> kWords = {
      {"shadowed", "SHADOWED"},
      {"{0} rewrites {1} inside {2} first, so this entry cannot match it as written", "<{0}|{1}|{2}>"},
      {"row {0} ({1} → {2})", "#{0}[{1}>{2}]"},
      {"{0}… ({1} characters)", "{0}+{1}"},
  };
  const auto found = kWords.find(english);
  return found == kWords.end() ? english : found->second.c_str();
}

TEST(CheckDictionary, LinesAreWordedByTheCallersLookup) {
  const std::string x100(100, 'x');
  const std::vector<Entry> entries = Rows({{"不", std::string(120, 'x')}, {"不好", "孬"}});
  std::vector<std::string> lines;
  for (const Finding& f : CheckDictionary(entries)) lines.push_back(FormatFinding("d.tsv", f, &MadeUpLanguage));
  EXPECT_EQ(lines, (std::vector<std::string>{"d.tsv:2: SHADOWED: <#1[不>" + x100 + "+120]|不|不好>",
                                             "d.tsv:2: result: 不好: gives " + x100 + "+121, not 孬"}));
}

TEST(CheckDictionary, AGrowingDictionaryIsReportedNotTranslatedWithoutEnd) {
  // Forty rows a -> aa would make a single "a" 2^40 characters long.
  std::vector<Entry> entries(40, Entry{"a", "aa"});
  entries.push_back(Entry{"b", "c"});
  const std::vector<Finding> findings = CheckDictionary(entries);
  EXPECT_TRUE(HasFault(findings));
  std::size_t results = 0;
  for (const Finding& f : findings)
    if (f.kind == FindingKind::Result) {
      ++results;
      EXPECT_NE(ExplainFinding(f).find("a: gives more than"), std::string::npos) << ExplainFinding(f);
    }
  EXPECT_EQ(results, 40u);
}

// ---- random dictionaries against the definitions, pair by pair ----

// Four characters, one beyond U+FFFF; with loose bytes too, ill-formed UTF-8 that may also put
// a character together (E6 88 91 is 我), which the check then reads byte by byte.
std::string RandomWord(std::mt19937& random, int longest, bool looseBytes) {
  static const char* const kLetters[] = {"甲", "乙", "丙", "𠕆", "\xE6", "\x88", "\x91", "我"};
  std::string word;
  const int length = std::uniform_int_distribution<int>(1, longest)(random);
  for (int i = 0; i < length; ++i) word += kLetters[std::uniform_int_distribution<int>(0, looseBytes ? 7 : 3)(random)];
  return word;
}

std::vector<Entry> RandomDictionary(std::mt19937& random) {
  std::vector<Entry> entries;
  const bool looseBytes = random() % 4 == 0;
  const int count = std::uniform_int_distribution<int>(0, 14)(random);
  for (int i = 0; i < count; ++i) {
    Entry e{RandomWord(random, 4, looseBytes), RandomWord(random, 3, looseBytes)};
    if (random() % 8 == 0) e.cname = e.pname;
    entries.push_back(e);
  }
  return entries;
}

bool Changes(const Entry& e) { return !e.pname.empty() && e.pname != e.cname; }

// (row, kind, the other row the finding names, or 0)
using Brief = std::tuple<std::size_t, FindingKind, std::size_t>;

std::set<Brief> Briefly(const std::vector<Finding>& findings, bool withCycles) {
  std::set<Brief> out;
  for (const Finding& f : findings)
    if (withCycles || f.kind != FindingKind::Cycle) out.insert({f.row, f.kind, f.otherRow});
  return out;
}

// Everything but cycles, straight from the definitions.
std::set<Brief> ByDefinition(const std::vector<Entry>& d) {
  std::set<Brief> out;
  auto firstWith = [&](const std::string& pname, std::size_t before) {
    for (std::size_t j = 0; j < before; ++j)
      if (Changes(d[j]) && d[j].pname == pname) return j;
    return before;
  };
  for (std::size_t i = 0; i < d.size(); ++i) {
    const Entry& e = d[i];
    if (e.pname.empty()) {
      out.insert({i + 1, FindingKind::NoOp, 0});
      continue;
    }
    if (ApplyOneByOne(e.pname, d) != e.cname) out.insert({i + 1, FindingKind::Result, 0});
    if (!Changes(e)) out.insert({i + 1, FindingKind::NoOp, 0});
    const std::size_t first = firstWith(e.pname, i);
    if (first < i) {
      out.insert({i + 1, FindingKind::Duplicate, first + 1});
      continue;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (Changes(d[j]) && d[j].pname != e.pname && e.pname.find(d[j].pname) != std::string::npos) {
        out.insert({i + 1, FindingKind::Shadowed, j + 1});
        break;
      }
    if (!Changes(e)) continue;
    for (std::size_t j = 0; j < i; ++j)
      if (Changes(d[j]) && firstWith(d[j].pname, j) == j && d[j].cname.find(e.pname) != std::string::npos) {
        out.insert({i + 1, FindingKind::Rewrites, j + 1});
        break;
      }
  }
  return out;
}

// Whether the PName `to` can be reached from the PName `from` (or is it) by following, from a
// PName, every PName held in the CName of a row with that PName, row order aside.
bool Reaches(const std::vector<Entry>& d, const std::string& from, const std::string& to) {
  std::set<std::string> seen{from};
  std::vector<std::string> stack{from};
  while (!stack.empty()) {
    const std::string p = stack.back();
    stack.pop_back();
    if (p == to) return true;
    for (const Entry& e : d)
      if (Changes(e) && e.pname == p)
        for (const Entry& t : d)
          if (Changes(t) && e.cname.find(t.pname) != std::string::npos && seen.insert(t.pname).second)
            stack.push_back(t.pname);
  }
  return false;
}

// Rows on a loop of replacements that grows the text: a row feeds another PName that leads
// back to its own, or holds its own PName when another row with that PName does too; the loop
// grows when one of its rows writes more than the PName it passes on.
std::set<std::size_t> CycleRowsByDefinition(const std::vector<Entry>& d) {
  auto feedsLoop = [&](std::size_t r, bool* grows) {
    bool any = false;
    const Entry& e = d[r];
    for (std::size_t k = 0; k < d.size(); ++k) {
      const Entry& t = d[k];
      if (!Changes(t) || e.cname.find(t.pname) == std::string::npos) continue;
      bool loop = false;
      if (t.pname == e.pname) {
        for (std::size_t o = 0; o < d.size(); ++o)
          loop |= o != r && Changes(d[o]) && d[o].pname == e.pname && d[o].cname.find(e.pname) != std::string::npos;
      } else {
        loop = Reaches(d, t.pname, e.pname);
      }
      if (loop) {
        any = true;
        if (e.cname != t.pname) *grows = true;
      }
    }
    return any;
  };
  // Loops by their PNames: two PNames share a loop when each reaches the other.
  std::vector<char> onLoop(d.size(), 0);
  std::vector<char> grows(d.size(), 0);
  for (std::size_t r = 0; r < d.size(); ++r) {
    bool g = false;
    if (Changes(d[r]) && feedsLoop(r, &g)) onLoop[r] = 1;
    grows[r] = g;
  }
  std::set<std::size_t> rows;
  for (std::size_t r = 0; r < d.size(); ++r) {
    if (!onLoop[r]) continue;
    for (std::size_t o = 0; o < d.size(); ++o)
      if (onLoop[o] && grows[o] && Reaches(d, d[o].pname, d[r].pname) && Reaches(d, d[r].pname, d[o].pname)) {
        rows.insert(r + 1);
        break;
      }
  }
  return rows;
}

TEST(CheckDictionary, RandomDictionariesGiveTheFindingsOfTheDefinitions) {
  std::mt19937 random(20261216);
  int withCycles = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<Entry> d = RandomDictionary(random);
    std::string shown;
    for (const Entry& e : d) shown += e.pname + " -> " + e.cname + "\n";
    SCOPED_TRACE(shown);
    const std::vector<Finding> findings = CheckDictionary(d);
    ASSERT_EQ(Briefly(findings, false), ByDefinition(d));
    std::set<std::size_t> cycleRows;
    for (const Finding& f : findings) {
      if (f.kind != FindingKind::Cycle) continue;
      cycleRows.insert(f.row);
      // The row named holds, in its CName, a PName of the same loop.
      const std::size_t to = f.otherRow;
      ASSERT_GE(to, 1u);
      EXPECT_NE(d[f.row - 1].cname.find(d[to - 1].pname), std::string::npos) << ExplainFinding(f);
      EXPECT_TRUE(Reaches(d, d[to - 1].pname, d[f.row - 1].pname)) << ExplainFinding(f);
    }
    EXPECT_EQ(cycleRows, CycleRowsByDefinition(d));
    withCycles += !cycleRows.empty();
  }
  EXPECT_GT(withCycles, 0) << "no random dictionary had a loop";
}

// ---- order ----

std::vector<Entry> Ordered(const std::vector<Entry>& entries, const DictionaryOrder& order) {
  std::vector<Entry> out;
  for (const std::size_t i : order.order) out.push_back(entries[i]);
  return out;
}

bool AnyShadowed(const std::vector<Entry>& entries) {
  const std::vector<Finding> findings = CheckDictionary(entries);
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.kind == FindingKind::Shadowed; });
}

TEST(OrderDictionary, MovesAnEntryThatKeepsItsWordingBeforeTheEntriesInsideIt) {
  // It protects nothing where it was, and nothing where it goes: but it is no longer shadowed,
  // and what it says is visible in the result of check.
  const std::vector<Entry> d = Rows({{"不", "毋"}, {"冷", "凊"}, {"不过", "不过"}, {"冷", "冷"}});
  const DictionaryOrder order = OrderDictionary(d);
  EXPECT_EQ(order.order, (std::vector<std::size_t>{2, 0, 1, 3}));
  EXPECT_EQ(order.moved, 1u);
}

TEST(OrderDictionary, MovesEachEntryBeforeTheEarlierOnesInsideItAndNothingElse) {
  const std::vector<Entry> d =
      Rows({{"不", "毋"}, {"我", "阮"}, {"他", "伊"}, {"不好", "孬"}, {"他们", "伊侬"}, {"不好意思", "歹势"}, {"好", "好"}});
  const DictionaryOrder order = OrderDictionary(d);
  EXPECT_EQ(order.order, (std::vector<std::size_t>{5, 3, 0, 1, 4, 2, 6}));
  EXPECT_EQ(order.moved, 3u);
}

TEST(OrderDictionary, KeepsEveryEntryAndLeavesNothingShadowedOnRandomDictionaries) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<Entry> d = RandomDictionary(random);
    std::string shown;
    for (const Entry& e : d) shown += e.pname + " -> " + e.cname + "\n";
    SCOPED_TRACE(shown);
    const DictionaryOrder order = OrderDictionary(d);
    std::vector<std::size_t> sorted = order.order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> all(d.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    ASSERT_EQ(sorted, all);
    const std::vector<Entry> after = Ordered(d, order);
    EXPECT_FALSE(AnyShadowed(after));
    // Rows with the same PName that change something keep their order, so the one that
    // applies stays the same.
    for (std::size_t a = 0; a < after.size(); ++a)
      for (std::size_t b = a + 1; b < after.size(); ++b)
        if (Changes(after[a]) && Changes(after[b]) && after[a].pname == after[b].pname) {
          EXPECT_LT(order.order[a], order.order[b]);
        }
    // Nothing moves unless something was shadowed, and an ordered dictionary stays as it is.
    if (!AnyShadowed(d)) {
      EXPECT_EQ(order.order, all);
      EXPECT_EQ(order.moved, 0u);
    } else {
      EXPECT_GT(order.moved, 0u);
    }
    const DictionaryOrder again = OrderDictionary(after);
    EXPECT_EQ(again.order, all);
    EXPECT_EQ(again.moved, 0u);
  }
}

}  // namespace
}  // namespace teochew
