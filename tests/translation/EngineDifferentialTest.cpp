#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "CompiledBytes.h"
#include "Engine.h"
#include "RandomDictionaries.h"
#include "StreamTranslator.h"

namespace teochew {
namespace {

// Either the translation or the fact that the guard stopped it.
struct Outcome {
  std::optional<Text> text;  // nullopt: OutputTooLarge
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

template <class Apply>
Outcome Of(Apply apply, std::string_view source, const std::vector<Entry>& entries,
            const ApplyLimits& limits) {
  try {
    return {apply(source, entries, limits)};
  } catch (const OutputTooLarge&) {
    return {std::nullopt};
  }
}

std::string Quoted(std::string_view s) {
  std::ostringstream out;
  out << '"';
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (c == '\n') {
      out << "\\n";
    } else if (c == '\r') {
      out << "\\r";
    } else if (c < 0x20) {
      out << "\\x" << std::hex << int{c} << std::dec;
    } else {
      out << c;  // UTF-8 stays readable
    }
  }
  out << '"';
  return out.str();
}

std::string Describe(std::string_view source, const std::vector<Entry>& entries,
                     const ApplyLimits& limits) {
  std::ostringstream out;
  out << "source " << Quoted(source) << " (" << source.size() << " bytes), limit "
      << limits.maxOutputBytes << ", large piece " << limits.largePieceCharacters << ", parallel from "
      << limits.parallelSourceBytes << ", longest run " << limits.longestRun << ", run store "
      << limits.runStoreBytes << ", entries:\n";
  for (const Entry& e : entries)
    out << "  " << (e.pnameNull ? "null" : Quoted(e.pname)) << " -> "
        << (e.cnameNull ? "null" : Quoted(e.cname)) << "\n";
  return out.str();
}

std::string Show(const Outcome& o) { return o.text ? Quoted(*o.text) : "OutputTooLarge"; }
void PrintTo(const Outcome& o, std::ostream* os) { *os << Show(o); }

// The source fed to a StreamTranslator as a reader would, `window` bytes (whole characters) at a
// time: each time the text held has a place to cut, all of it before the last such place is
// translated; a text with none is held until one comes. The translator is made from a copy of
// the entries that is gone before it translates, or (`compiled`) from the entries compiled,
// written out and read back.
Text StreamInWindows(std::string_view source, const std::vector<Entry>& entries, const ApplyLimits& limits,
                     std::size_t window, bool compiled = false) {
  auto copy = std::make_unique<std::vector<Entry>>(entries);
  StreamTranslator stream = compiled ? StreamTranslator(CompiledAndReadBack(*copy), limits) : StreamTranslator(*copy, limits);
  copy.reset();
  Text out;
  std::string held;
  std::size_t searched = 0;
  for (std::size_t at = 0; at < source.size();) {
    std::size_t end = std::min(source.size(), at + window);
    while (end < source.size() && (static_cast<unsigned char>(source[end]) & 0xC0) == 0x80) ++end;
    held.append(source.substr(at, end - at));
    at = end;
    const std::size_t cut = stream.LastCut(held, searched);
    if (cut != 0) {
      stream.Translate(std::string_view(held).substr(0, cut), out);
      held.erase(0, cut);
    }
    searched = held.size();
  }
  stream.Translate(held, out);
  return out;
}

void ExpectSameAsOneByOne(std::string_view source, const std::vector<Entry>& entries,
                          const ApplyLimits& limits, const std::string& label, std::size_t window = 1) {
  const Outcome expected = Of(ApplyOneByOne, source, entries, limits);
  const Outcome actual = Of(ApplyEntries, source, entries, limits);
  ASSERT_EQ(actual, expected) << label << "\n"
                              << Describe(source, entries, limits) << "one by one: " << Show(expected)
                              << "\nengine:     " << Show(actual);
  const auto streamed = [window](std::string_view s, const std::vector<Entry>& e, const ApplyLimits& l) {
    return StreamInWindows(s, e, l, window);
  };
  const Outcome inWindows = Of(streamed, source, entries, limits);
  ASSERT_EQ(inWindows, expected) << label << ", streamed " << window << " bytes at a time\n"
                                 << Describe(source, entries, limits) << "one by one: " << Show(expected)
                                 << "\nstreamed:   " << Show(inWindows);
  const auto compiled = [window](std::string_view s, const std::vector<Entry>& e, const ApplyLimits& l) {
    return StreamInWindows(s, e, l, window, true);
  };
  const Outcome readBack = Of(compiled, source, entries, limits);
  ASSERT_EQ(readBack, expected) << label << ", compiled and read back, streamed " << window << " bytes at a time\n"
                                << Describe(source, entries, limits) << "one by one: " << Show(expected)
                                << "\ncompiled:   " << Show(readBack);
}

struct RandomRun {
  const char* name;
  std::uint64_t seed;
  int cases;
  int maxEntries;
  int maxPattern;
  int maxSourceLetters;
  double smallLimitChance;
  std::size_t largePiece = ApplyLimits{}.largePieceCharacters;
  std::size_t parallelFrom = ApplyLimits{}.parallelSourceBytes;
  std::size_t longestRun = ApplyLimits{}.longestRun;
  std::size_t runStore = ApplyLimits{}.runStoreBytes;
};

class EngineDifferential : public testing::TestWithParam<RandomRun> {};

TEST_P(EngineDifferential, GivesTheOneByOneResultOnRandomDictionaries) {
  const RandomRun& run = GetParam();
  CaseMaker make(run.seed);
  for (int i = 0; i < run.cases; ++i) {
    const Alphabet& a = Alphabets()[static_cast<std::size_t>(i) % Alphabets().size()];
    const std::vector<Entry> entries = make.Dictionary(a, run.maxEntries, run.maxPattern);
    const std::string source = make.Letters(a, 0, run.maxSourceLetters, 0.25);
    ApplyLimits limits;
    limits.largePieceCharacters = run.largePiece;
    limits.parallelSourceBytes = run.parallelFrom;
    limits.longestRun = run.longestRun;
    limits.runStoreBytes = run.runStore;
    if (make.Chance(run.smallLimitChance))
      limits.maxOutputBytes = source.size() + static_cast<std::size_t>(make.Uniform(0, 24));
    ExpectSameAsOneByOne(source, entries, limits,
                         std::string(run.name) + " seed " + std::to_string(run.seed) + " case " +
                             std::to_string(i) + " (" + a.name + ")",
                         static_cast<std::size_t>(make.Uniform(1, 12)));
    if (testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seeded, EngineDifferential,
    testing::Values(RandomRun{"Small", 1, 6000, 8, 3, 30, 0.2},
                    RandomRun{"Tight", 2, 3000, 4, 2, 12, 0.5},
                    RandomRun{"Cascading", 3, 400, 120, 4, 300, 0.1},
                    RandomRun{"LongPatterns", 4, 400, 30, 8, 200, 0.1},
                    // Pieces that grow past a few characters are finished on their bytes.
                    RandomRun{"LargePieces", 5, 2000, 8, 3, 30, 0.2, 6},
                    // Sources of many pieces, cut into stretches that threads translate; with a
                    // tight limit, threads that each stay within it but pass it together.
                    RandomRun{"Parallel", 6, 1500, 30, 3, 300, 0.3, ApplyLimits{}.largePieceCharacters, 8},
                    RandomRun{"ParallelLargePieces", 7, 600, 12, 3, 200, 0.3, 6, 8},
                    // Pieces whose runs soon grow too long to be kept apart, and a store of runs
                    // that is forgotten every few runs.
                    RandomRun{"ShortRuns", 8, 3000, 12, 3, 60, 0.2, ApplyLimits{}.largePieceCharacters,
                              ApplyLimits{}.parallelSourceBytes, 3, 200},
                    // A store of runs that is full every few pieces and keeps the runs found again
                    // (up to half of it) each time, on one thread and on several.
                    RandomRun{"KeptRuns", 9, 1500, 12, 3, 300, 0.2, ApplyLimits{}.largePieceCharacters,
                              ApplyLimits{}.parallelSourceBytes, ApplyLimits{}.longestRun, 1500},
                    RandomRun{"KeptRunsParallel", 10, 600, 12, 3, 300, 0.2, ApplyLimits{}.largePieceCharacters, 8,
                              ApplyLimits{}.longestRun, 1500}),
    [](const testing::TestParamInfo<RandomRun>& info) { return std::string(info.param.name); });

// Cases worth keeping in sight, each against the literal result.
struct KnownCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> rows;
  const char* source;
  const char* expected;
};

class EngineKnownCases : public testing::TestWithParam<KnownCase> {};

TEST_P(EngineKnownCases, AgreesWithTheReferenceAndTheExpectedText) {
  const KnownCase& c = GetParam();
  std::vector<Entry> entries;
  for (const auto& [p, r] : c.rows) entries.push_back(Entry{p, r});
  EXPECT_EQ(ApplyOneByOne(c.source, entries), c.expected);
  EXPECT_EQ(ApplyEntries(c.source, entries), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineKnownCases,
    testing::Values(
        // A later entry with the same pattern applies again once an entry between re-inserts it.
        KnownCase{"DuplicatePatternReinserted", {{"a", "b"}, {"b", "a"}, {"a", "c"}}, "a,a", "c,c"},
        KnownCase{"DuplicatePatternNothingLeft", {{"a", "b"}, {"a", "c"}}, "aa", "bb"},
        // The replacement brings a separator into the piece; matches still stop at it.
        KnownCase{"ReplacementSplitsPiece", {{"ab", "a,b"}, {"a,b", "X"}, {"ba", "Y"}}, "abab", "XX"},
        KnownCase{"SeparatorOnlyInReplacement", {{"ab", "b a"}, {"aa", "Y"}}, "abab", "b ab a"},
        KnownCase{"NoCascadeWithinOneEntry", {{"x", "xx"}}, "xyx", "xxyxx"},
        KnownCase{"OverlapLeftmost", {{"aa", "b"}}, "aaa,aaaa", "ba,bb"},
        KnownCase{"RepeatedPieceSameResult", {{"甲乙", "丙"}, {"丙", "丁"}}, "甲乙，甲乙。甲乙", "丁，丁。丁"},
        KnownCase{"AstralInPatterns", {{"硬", "𠕆"}, {"𠕆𠕆", "𤰉"}}, "硬硬硬", "𤰉𠕆"},
        KnownCase{"CharactersSharingBytes", {{"我", "戒"}, {"戒们", "翬"}, {"翬翬", "们"}}, "我们戒们", "们"}),
    [](const testing::TestParamInfo<KnownCase>& info) { return std::string(info.param.name); });

// The guard: thirty entries a -> aa would make one letter 2^30 bytes long.
TEST(EngineOutputGuard, StopsAMultiplyingDictionaryBeforeItGrowsPastTheLimit) {
  std::vector<Entry> entries(30, Entry{"a", "aa"});
  ApplyLimits limits;
  limits.maxOutputBytes = 1 << 16;
  for (const auto& source : {std::string("a"), std::string("a，a。b")}) {
    try {
      ApplyEntries(source, entries, limits);
      FAIL() << "no error for " << Quoted(source);
    } catch (const OutputTooLarge& e) {
      EXPECT_NE(std::string(e.what()).find("65536 bytes"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ApplyOneByOne(source, entries, limits), OutputTooLarge);
  }
}

// A piece that grows past largePieceCharacters is finished on its bytes, in place: it fails
// exactly when the text after some entry would pass the limit, at the limit and one byte either
// side of it, whether it ends longer or shorter than it was at its largest.
TEST(EngineOutputGuard, APieceFinishedOnItsBytesFailsExactlyAtTheLimit) {
  const std::vector<std::pair<std::vector<Entry>, std::string>> cases = {
      {std::vector<Entry>(6, Entry{"a", "aa"}), "a,aa"},                                   // grows: 64 + 1 + 128
      {{{"a", "aaa"}, {"a", "x"}, {"aaa", "bbbbb"}, {"bb", "c"}, {"b", ""}}, "aa,a"},      // largest in between
      {{{"ab", "abab"}, {"ab", "abab"}, {"ba", "bbaa"}, {"aa", "a"}}, "abab"},             // overlapping patterns
  };
  for (const auto& [entries, source] : cases) {
    ApplyLimits unlimited;
    unlimited.largePieceCharacters = 2;
    std::size_t largest = source.size();
    Text text(source);
    for (const Entry& e : entries) {
      text = ApplyOneByOne(text, {e});
      largest = std::max(largest, text.size());
    }
    for (const std::size_t limit : {largest - 1, largest, largest + 1}) {
      ApplyLimits limits = unlimited;
      limits.maxOutputBytes = limit;
      ExpectSameAsOneByOne(source, entries, limits, "limit " + std::to_string(limit) + " around " + std::to_string(largest));
      EXPECT_EQ(Of(ApplyEntries, source, entries, limits).text.has_value(), limit >= largest);
    }
  }
}

struct GuardCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> rows;
  const char* source;
  std::size_t limit;
  bool fails;
};

class EngineGuardCases : public testing::TestWithParam<GuardCase> {};

TEST_P(EngineGuardCases, FailsExactlyWhenTheTextAfterSomeEntryPassesTheLimit) {
  const GuardCase& c = GetParam();
  std::vector<Entry> entries;
  for (const auto& [p, r] : c.rows) entries.push_back(Entry{p, r});
  const ApplyLimits limits{c.limit};
  const Outcome reference = Of(ApplyOneByOne, c.source, entries, limits);
  EXPECT_EQ(!reference.text, c.fails);
  EXPECT_EQ(Of(ApplyEntries, c.source, entries, limits), reference);
  // Streamed a character at a time, so that every piece is a stretch of its own.
  const auto streamed = [](std::string_view s, const std::vector<Entry>& e, const ApplyLimits& l) {
    return StreamInWindows(s, e, l, 1);
  };
  EXPECT_EQ(Of(streamed, c.source, entries, limits), reference);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineGuardCases,
    testing::Values(
        GuardCase{"SourceAtLimit", {}, "abcd", 4, false},
        GuardCase{"SourceOverLimit", {}, "abcde", 4, true},
        GuardCase{"GrowsToTheLimit", {{"a", "aa"}}, "a,a", 5, false},
        GuardCase{"GrowsPastTheLimit", {{"a", "aa"}}, "a,a", 4, true},
        // Only the text in between is too long; the end result would fit.
        GuardCase{"TooLongInBetween", {{"a", "aaaa"}, {"aaaa", "b"}}, "a,a", 8, true},
        GuardCase{"LongEnoughInBetween", {{"a", "aaaa"}, {"aaaa", "b"}}, "a,a", 9, false},
        // Two pieces large at different steps never make the text large at once.
        GuardCase{"PiecesLargeAtDifferentSteps",
                  {{"a", "aaaaaa"}, {"aaaaaa", "a"}, {"b", "bbbbbb"}, {"bbbbbb", "b"}},
                  "a,b", 8, false},
        GuardCase{"PiecesLargeAtOnce", {{"a", "aaaaaa"}, {"b", "bbbbbb"}, {"aaaaaa", "a"}},
                  "a,b", 12, true},
        GuardCase{"ShrinkingPieceMakesRoom", {{"bbbb", ""}, {"a", "aaaa"}}, "a,bbbb", 6, false},
        GuardCase{"RepeatedPiecesCountEveryTime", {{"a", "aaa"}}, "a,a,a,a", 15, false},
        GuardCase{"RepeatedPiecesPastTheLimit", {{"a", "aaa"}}, "a,a,a,a", 14, true}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace teochew
