/*
 * Checks ReplaceAll against a table of cases, each run as its own parameterized test named after
 * the case. The cases pin down the rule: occurrences are taken left to right without overlap,
 * replaced text is not searched again, an empty text or pattern leaves the text unchanged, and
 * matching is exact, with no case or width folding, also for characters beyond U+FFFF.
 */
#include "ReplaceAll.h"

#include <gtest/gtest.h>

namespace teochew {
namespace {

struct ReplaceCase {
  const char* name;
  const char* text;
  const char* pattern;
  const char* replacement;
  const char* expected;
};

class ReplaceAllCases : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllCases, GivesExpected) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected);
}

// The last argument names each test from the case's name field, so every name must be distinct and
// usable as a test name.
INSTANTIATE_TEST_SUITE_P(
    Rule, ReplaceAllCases,
    testing::Values(
        ReplaceCase{"EmptyText", "", "a", "b", ""},
        ReplaceCase{"EmptyPattern", "abc", "", "x", "abc"},
        ReplaceCase{"NoOccurrence", "abc", "d", "x", "abc"},
        ReplaceCase{"EvenRunReplacedTwice", "aaaa", "aa", "b", "bb"},
        ReplaceCase{"OddRunLeavesLast", "aaa", "aa", "b", "ba"},
        ReplaceCase{"ReplacementNotRescanned", "xyx", "x", "xx", "xxyxx"},
        ReplaceCase{"CaseSensitive", "aAa", "a", "b", "bAb"},
        ReplaceCase{"Deletion", "我们我们他", "我们", "", "他"},
        ReplaceCase{"WholeText", "我们", "我们", "阮", "阮"},
        ReplaceCase{"SameWording", "我们", "我们", "我们", "我们"},
        ReplaceCase{"FullWidthNotFolded", "ＡA", "A", "b", "Ａb"},
        ReplaceCase{"AstralAroundPattern", "𠕆硬𠕆", "硬", "𠕆", "𠕆𠕆𠕆"},
        ReplaceCase{"AstralInsidePattern", "足𤰉够足𤰉", "足𤰉", "够", "够够够"},
        ReplaceCase{"AstralReplacementOfWord", "妈妈来了", "妈妈", "阿𡟓", "阿𡟓来了"}),
    [](const testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace teochew
